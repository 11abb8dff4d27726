#include "platform/PlatformFactory.h"

#include <QGuiApplication>
#include <QWindow>

#include "platform/portal/PortalScreenshot.h"
#include "platform/wayland/DesktopPicture.h"
#include "platform/wayland/WaylandSession.h"
#include "platform/x11/X11Platform.h"

namespace kivo {

namespace {

// The portal's name for a shown window of ours, which a dialog of its own is to belong to.
QString parentWindowHandle() {
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible()) return QStringLiteral("x11:%1").arg(window->winId(), 0, 16);
    return {};
}

}  // namespace

std::unique_ptr<Platform> createPlatform() {
    xcb_connection_t* connection = nullptr;
    if (auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        connection = x11->connection();
    // Without an X11 connection (another Qt platform plugin) every service does nothing.
    auto platform = std::make_unique<X11Platform>(connection, 0);
    if (!connection || wayland::currentDesktopSession() != wayland::DesktopSession::XWayland) return platform;
    // A compositor of the wlroots family (sway, Hyprland) lets its outputs be read directly, and
    // tiles or centres its X server's windows; GNOME and KDE Plasma give the picture through
    // the desktop portal and let X windows stand where they ask.
    auto screencopy = std::make_unique<wayland::DesktopPicture>();
    if (screencopy->usable()) {
        platform->runBesideCompositor(std::move(screencopy), true);
        return platform;
    }
    screencopy.reset();
    platform->runBesideCompositor(std::make_unique<PortalScreenshot>(parentWindowHandle), false);
    return platform;
}

void chooseWindowSystem() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        wayland::currentDesktopSession() == wayland::DesktopSession::XWayland)
        qputenv("QT_QPA_PLATFORM", "xcb");
}

bool desktopReachable() {
    const QByteArray qpa = qgetenv("QT_QPA_PLATFORM");
    if (!qpa.isEmpty() && !qpa.startsWith("xcb")) return true;
    return x11DisplayReachable();
}

}  // namespace kivo
