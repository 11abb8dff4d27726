/*
 * Gets the whole desktop's picture from the desktop portal over D-Bus and cuts the wanted area out
 * of it. A grab first checks that the area lies inside the desktop, then sends a Screenshot
 * request and blocks in a nested event loop until the portal's Response signal, a D-Bus error or
 * the deadline ends the wait. The file that the answer names is loaded and deleted, and the
 * picture is fitted to the desktop's size before its pixels are copied.
 */
#include "platform/portal/PortalScreenshot.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <cstring>

namespace kivo {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The Response signal of one request.
class ResponseCatcher : public QObject {
    Q_OBJECT
public:
    bool answered = false;
    uint code = 2;  // "ended another way" until the portal says otherwise
    QVariantMap results;

public slots:
    // Stores the answer before done() ends the waiting loop, since takePicture reads these fields
    // right after it.
    void response(uint answer, const QVariantMap& values) {
        answered = true;
        code = answer;
        results = values;
        emit done();
    }

signals:
    void done();
};

}  // namespace

PortalScreenshot::PortalScreenshot(std::function<QString()> parentWindow, int answerMilliseconds)
    : parentWindow_(std::move(parentWindow)), answerMilliseconds_(answerMilliseconds) {}

// The unique name ":1.42" with the token "kivo1" gives a path ending in "request/1_42/kivo1": the
// colon is dropped and dots become underscores, because a D-Bus object path allows neither.
QString PortalScreenshot::requestPath(const QString& uniqueName, const QString& token) {
    QString sender = uniqueName.startsWith(QLatin1Char(':')) ? uniqueName.mid(1) : uniqueName;
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

QImage PortalScreenshot::takePicture() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return {};
    // A new number for each request gives it a path of its own, so a late answer to an earlier
    // request is not taken for this one.
    const QString token = QStringLiteral("kivo%1").arg(++requests_);
    const QString request = requestPath(bus.baseService(), token);
    // Listening before asking: the answer may come before the call returns.
    ResponseCatcher catcher;
    bus.connect(kPortalService, request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                &catcher, SLOT(response(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                       QStringLiteral("Screenshot"));
    call << (parentWindow_ ? parentWindow_() : QString())
         << QVariantMap{{QStringLiteral("interactive"), false}, {QStringLiteral("handle_token"), token}};
    QEventLoop wait;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &wait, &QEventLoop::quit);
    QObject::connect(&catcher, &ResponseCatcher::done, &wait, &QEventLoop::quit);
    const QDBusPendingCall pending = bus.asyncCall(call, answerMilliseconds_);
    auto* watcher = new QDBusPendingCallWatcher(pending, &catcher);
    bool refused = false;
    // A good reply only says that the request was taken, so the loop goes on waiting for Response;
    // only an error ends the wait here.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &wait, [&](QDBusPendingCallWatcher* w) {
        if (w->isError()) {
            refused = true;
            wait.quit();
        }
    });
    deadline.start(answerMilliseconds_);
    // The user's input waits: a dialog of the portal's own (its first use) is another program.
    if (!catcher.answered) wait.exec(QEventLoop::ExcludeUserInputEvents);
    bus.disconnect(kPortalService, request, QStringLiteral("org.freedesktop.portal.Request"),
                   QStringLiteral("Response"), &catcher, SLOT(response(uint, QVariantMap)));
    // Code 0 is the portal's success; a refused call, a timeout or a cancelled dialog all give a
    // null picture.
    if (refused || !catcher.answered || catcher.code != 0) return {};
    const QString file = QUrl(catcher.results.value(QStringLiteral("uri")).toString()).toLocalFile();
    if (file.isEmpty()) return {};
    QImage picture(file);
    // The file was made for this request alone: it would pile up in the user's pictures.
    QFile::remove(file);
    return picture;
}

// Relies on the caller for an area inside the desktop, as rows and columns are not checked here. A
// 3840x2160 picture of a 1920x1080 desktop is halved first, so that area.x and area.y count the
// same pixels in both.
bool copyDesktopArea(const QImage& picture, const PixelTarget& target, const ScreenRect& area, ScreenSize desktop) {
    if (picture.isNull() || target.bits == nullptr || target.width != area.width || target.height != area.height ||
        desktop.width <= 0 || desktop.height <= 0)
        return false;
    QImage fitted = picture.convertToFormat(QImage::Format_RGB32);
    if (fitted.size() != QSize(desktop.width, desktop.height))
        fitted = fitted.scaled(desktop.width, desktop.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < area.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(fitted.constScanLine(area.y + y)) + area.x;
        auto* into = reinterpret_cast<std::uint32_t*>(target.bits + std::size_t(y) * target.bytesPerLine);
        for (int x = 0; x < area.width; ++x) into[x] = row[x] | 0xFF000000u;
    }
    return true;
}

bool PortalScreenshot::grabArea(const PixelTarget& target, const ScreenRect& area, ScreenSize desktop) {
    if (area.x < 0 || area.y < 0 || area.x + area.width > desktop.width || area.y + area.height > desktop.height)
        return false;
    return copyDesktopArea(takePicture(), target, area, desktop);
}

}  // namespace kivo

#include "PortalScreenshot.moc"
