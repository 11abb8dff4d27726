// The desktop portal's Screenshot, against a portal of the test's own on a private session bus
// (the test runs under dbus-run-session).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <vector>

#include "platform/portal/PortalScreenshot.h"

using namespace kivo;

namespace {

// Answers each Screenshot call as the test sets it, from a bus connection of its own.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
public:
    uint answer = 0;      // the Response code
    QString file;         // the picture handed back
    QString parentAsked;
    QVariantMap optionsAsked;

    explicit FakePortal(const QDBusConnection& bus) : bus_(bus) {}

public slots:
    // Runs for a method call arriving over the bus, so message().service() is the caller's unique
    // bus name. With the caller's handle_token it gives the request path, the same one the caller
    // can work out before the reply arrives.
    QDBusObjectPath Screenshot(const QString& parent, const QVariantMap& options) {
        parentAsked = parent;
        optionsAsked = options;
        const QString path = PortalScreenshot::requestPath(message().service(), options.value("handle_token").toString());
        // The answer comes after the call's reply, as a portal's does.
        QTimer::singleShot(0, this, [this, path] {
            // The signal carries a uint code and a string-to-variant map holding the picture's
            // file URL. The map is sent with a refusal too, so only the code tells the outcomes
            // apart.
            QDBusMessage response = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
            response << answer << QVariantMap{{"uri", QUrl::fromLocalFile(file).toString()}};
            bus_.send(response);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection bus_;
};

// Keeps the fake on a bus connection separate from the process's own session connection, so calls
// between the two cross the bus. The fake lives on the test's thread: its slot and timer run only
// while grabArea lets events be processed.
class Portal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(folder.isValid());
    }
    // Also called by hand between rounds of one test. Without a portal there is nothing to
    // unregister, and disconnecting a name that was never connected does nothing.
    void TearDown() override {
        if (portal) {
            bus.unregisterObject("/org/freedesktop/portal/desktop");
            bus.unregisterService("org.freedesktop.portal.Desktop");
        }
        QDBusConnection::disconnectFromBus("fake-portal");
    }
    // The portal up, handing back `picture` with `answer`.
    void startPortal(uint answer, const QImage& picture) {
        // A name still connected would hand back the existing connection, so TearDown has to come
        // before a second call here.
        bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal");
        portal = std::make_unique<FakePortal>(bus);
        portal->answer = answer;
        portal->file = folder.filePath("Screenshot.png");
        // Written anew on each start, since a successful grab removes the file.
        ASSERT_TRUE(picture.save(portal->file));
        // The object goes up before the service name, so a caller that finds the name also finds
        // the object behind it.
        ASSERT_TRUE(bus.registerObject("/org/freedesktop/portal/desktop", portal.get(), QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService("org.freedesktop.portal.Desktop"));
    }
    std::vector<std::uint32_t> grab(PortalScreenshot& screenshot, const ScreenRect& area, ScreenSize desktop,
                                    bool* grabbed) {
        // One 32-bit pixel per entry, rows packed without padding, hence the stride of width * 4
        // bytes. Entries start at 0, which differs from both opaque colours the picture holds.
        std::vector<std::uint32_t> pixels(std::size_t(area.width) * std::size_t(area.height), 0);
        const PixelTarget target{reinterpret_cast<std::uint8_t*>(pixels.data()), area.width, area.height,
                                 area.width * 4};
        *grabbed = screenshot.grabArea(target, area, desktop);
        return pixels;
    }

    QTemporaryDir folder;
    // A placeholder, as QDBusConnection has no default constructor; startPortal assigns the real
    // connection.
    QDBusConnection bus{QString()};
    std::unique_ptr<FakePortal> portal;
};

// Two monitors of 4 x 2 side by side; the left one blue, the right one green; the picture the
// portal gives is at twice the desktop's scale.
QImage desktopPicture() {
    // 16 x 4 pixels stand for a desktop of 8 x 2, so desktop column x covers picture columns 2x
    // and 2x + 1.
    QImage picture(16, 4, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 200));
    for (int y = 0; y < 4; ++y)
        for (int x = 8; x < 16; ++x) picture.setPixel(x, y, qRgb(0, 200, 0));
    return picture;
}

TEST_F(Portal, AnsweredTheAreaComesFromThePictureFittedToTheDesktopAndTheFileGoes) {
    // An ASSERT inside a helper only leaves the helper; this wrapper stops the test as well.
    ASSERT_NO_FATAL_FAILURE(startPortal(0, desktopPicture()));
    PortalScreenshot screenshot([] { return QStringLiteral("x11:4c0000a"); });
    bool grabbed = false;
    // Desktop columns 3 and 4 lie on either side of the seam: they cover picture columns 6-7,
    // blue, and 8-9, green. A grab that ignored the scale would read columns 3 and 4, both blue.
    const auto pixels = grab(screenshot, {3, 0, 2, 1}, {8, 2}, &grabbed);
    ASSERT_TRUE(grabbed);
    EXPECT_EQ(pixels[0], 0xFF0000C8u) << "the left monitor's last column";
    EXPECT_EQ(pixels[1], 0xFF00C800u) << "the right monitor's first column";
    EXPECT_EQ(portal->parentAsked, "x11:4c0000a");
    EXPECT_EQ(portal->optionsAsked.value("interactive"), QVariant(false));
    EXPECT_FALSE(portal->optionsAsked.value("handle_token").toString().isEmpty());
    EXPECT_FALSE(QFile::exists(portal->file)) << "the picture the portal wrote for us is removed";
}

TEST_F(Portal, RefusedOrAbsentOrAskedOffTheDesktopThereIsNoPicture) {
    PortalScreenshot screenshot([] { return QString(); });
    bool grabbed = true;
    // startPortal has not run yet in this test, so the fake has not claimed the service name.
    grab(screenshot, {0, 0, 2, 2}, {8, 2}, &grabbed);
    EXPECT_FALSE(grabbed) << "no portal on the bus";

    for (const uint answer : {1u, 2u}) {  // the user said no; ended another way
        ASSERT_NO_FATAL_FAILURE(startPortal(answer, desktopPicture()));
        grabbed = true;
        grab(screenshot, {0, 0, 2, 2}, {8, 2}, &grabbed);
        EXPECT_FALSE(grabbed) << "answer " << answer;
        // Frees the service name and the connection name for the next round; the framework still
        // calls TearDown once more at the end.
        TearDown();
        portal.reset();
    }

    ASSERT_NO_FATAL_FAILURE(startPortal(0, desktopPicture()));
    grabbed = true;
    // Columns 7 and 8 are asked for, but the last one is 7. The portal would answer 0 here, so the
    // refusal comes from the area alone.
    grab(screenshot, {7, 0, 2, 2}, {8, 2}, &grabbed);
    EXPECT_FALSE(grabbed) << "an area reaching past the desktop";
}

TEST(PortalRequest, TheAnswerComesOnAPathNamedAfterTheCallerAndTheToken) {
    // Spelled out literally because the fake builds its path with the same function, and a wrong
    // format would go unnoticed in the tests above. The colon is dropped and the dot becomes an
    // underscore.
    EXPECT_EQ(PortalScreenshot::requestPath(":1.42", "kivo3"), "/org/freedesktop/portal/desktop/request/1_42/kivo3");
}

}  // namespace

int main(int argc, char** argv) {
    // Must exist before the tests run, as D-Bus delivery and the fake's timer depend on its event
    // loop.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "PortalScreenshotTest.moc"
