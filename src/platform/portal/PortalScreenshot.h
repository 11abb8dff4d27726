#pragma once
// The desktop's picture through the desktop portal's Screenshot interface, asked without a
// dialog, for a Wayland desktop that offers no more direct way (GNOME, KDE Plasma). The portal
// writes a file; its picture is read and the file removed.

#include <QImage>
#include <QString>
#include <functional>

#include "platform/DesktopPictureSource.h"

namespace kivo {

class PortalScreenshot final : public DesktopPictureSource {
public:
    // `parentWindow` names, as the portal wants it ("x11:<hex id>"), the window a dialog of
    // the portal is to belong to: some desktops refuse a call without one.
    explicit PortalScreenshot(std::function<QString()> parentWindow, int answerMilliseconds = 30000);

    bool grabArea(const PixelTarget& target, const ScreenRect& area, ScreenSize desktop) override;

    // Where the portal answers a request made with `token` by the connection `uniqueName`.
    static QString requestPath(const QString& uniqueName, const QString& token);

private:
    // The whole desktop as the portal gave it; null when it gave none.
    QImage takePicture();

    std::function<QString()> parentWindow_;
    int answerMilliseconds_;
    int requests_ = 0;
};

// `area` of a picture of the whole desktop, which the portal may give at another scale than
// the desktop's (a monitor's own pixels), fitted to the desktop's size first.
bool copyDesktopArea(const QImage& picture, const PixelTarget& target, const ScreenRect& area, ScreenSize desktop);

}  // namespace kivo
