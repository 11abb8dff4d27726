#include "platform/PlatformFactory.h"

#include <QGuiApplication>

#include "platform/x11/X11Platform.h"

namespace kivo {

std::unique_ptr<Platform> createPlatform() {
    xcb_connection_t* connection = nullptr;
    if (auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        connection = x11->connection();
    // Without an X11 connection (another Qt platform plugin) every service does nothing.
    return std::make_unique<X11Platform>(connection, 0);
}

bool desktopReachable() {
    const QByteArray qpa = qgetenv("QT_QPA_PLATFORM");
    if (!qpa.isEmpty() && !qpa.startsWith("xcb")) return true;
    return x11DisplayReachable();
}

}  // namespace kivo
