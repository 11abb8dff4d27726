#include "toolbar/MonitorStrip.h"

#include <QMouseEvent>

#include "core/ToolbarGeometry.h"
#include "platform/Platform.h"

namespace kivo {

MonitorStrip::MonitorStrip(Platform& platform, QScreen* screen, const char* className)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint),
      platform_(platform),
      screen_(screen) {
    setObjectName(QStringLiteral("MonitorStrip"));
    setWindowTitle(QStringLiteral("电子白板"));
    setAutoFillBackground(true);
    QPalette red = palette();
    red.setColor(QPalette::Window, Qt::red);
    setPalette(red);
    setMouseTracking(true);  // any movement, whatever buttons are held
    // The keyboard stays with the slides.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setScreen(screen);
    const WindowId id = winId();
    platform_.setWindowClass(id, className);
    platform_.keepOffTaskbar(id);
    place();
}

void MonitorStrip::setMonitor(QScreen* screen) {
    screen_ = screen;
    place();
}

void MonitorStrip::place() {
    if (!screen_) return;
    setScreen(screen_);
    setGeometry(collapsedToolbarRect(screen_->geometry()));
}

void MonitorStrip::mouseMoveEvent(QMouseEvent* event) {
    // A move made before the strip went over to another monitor is no touch of it there.
    if (screen_ && geometry().contains(event->globalPosition().toPoint())) emit touched(screen_);
}

MonitorStrip::~MonitorStrip() { platform_.releaseOnTop(winId()); }

void MonitorStrip::showEvent(QShowEvent* event) {
    // A window manager drops this state when the window is hidden: ask every time.
    platform_.keepOffTaskbar(winId());
    QWidget::showEvent(event);
    platform_.keepOnTop(winId());
}

void MonitorStrip::hideEvent(QHideEvent* event) {
    platform_.releaseOnTop(winId());
    QWidget::hideEvent(event);
}

}  // namespace kivo
