#include "toolbar/MonitorStrip.h"

#include <QCursor>
#include <QMouseEvent>
#include <QTouchEvent>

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
    setMouseTracking(true);                  // any movement, whatever buttons are held
    setAttribute(Qt::WA_AcceptTouchEvents);  // a touch panel has no hover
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

bool MonitorStrip::event(QEvent* event) {
    // A tap is a touch whether or not Qt makes a mouse press of it.
    if (event->type() == QEvent::TouchBegin) {
        const auto* touch = static_cast<QTouchEvent*>(event);
        event->accept();
        if (!touch->points().isEmpty()) touchAt(touch->points().first().globalPosition().toPoint());
        return true;
    }
    return QWidget::event(event);
}

void MonitorStrip::mouseMoveEvent(QMouseEvent* event) { touchAt(event->globalPosition().toPoint()); }

void MonitorStrip::enterEvent(QEnterEvent* event) {
    // The pointer arriving is a touch as much as a move within: X reports the arrival only as a
    // crossing when the moves went to the board under its button's grab (the press that sent it
    // away), and Qt drops the one move that follows when it does not change the position. A
    // strip shown under a pointer that has not moved since (Esc with the pointer there) is not
    // touched by it.
    const QPoint at = event->globalPosition().toPoint();
    if (at != pointerAtShow_) touchAt(at);
    QWidget::enterEvent(event);
}

void MonitorStrip::touchAt(QPoint global) {
    // A move made before the strip went over to another monitor is no touch of it there.
    if (screen_ && geometry().contains(global)) emit touched(screen_);
}

// internalWinId: a strip whose monitor went away may have no native window left to make.
MonitorStrip::~MonitorStrip() { platform_.releaseOnTop(internalWinId()); }

void MonitorStrip::showEvent(QShowEvent* event) {
    pointerAtShow_ = QCursor::pos();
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
