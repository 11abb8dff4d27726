#include "platform/PlatformFactory.h"

#include <QGuiApplication>

#include "platform/wayland/DesktopPicture.h"
#include "platform/wayland/WaylandSession.h"
#include "platform/x11/X11Platform.h"

namespace kivo {

std::unique_ptr<Platform> createPlatform() {
    xcb_connection_t* connection = nullptr;
    if (auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        connection = x11->connection();
    // Without an X11 connection (another Qt platform plugin) every service does nothing.
    auto platform = std::make_unique<X11Platform>(connection, 0);
    if (connection && wayland::currentDesktopSession() == wayland::DesktopSession::XWayland)
        platform->runBesideCompositor(std::make_unique<wayland::DesktopPicture>());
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
