#include "app/KeyPreview.h"

#include <QApplication>
#include <QKeyEvent>

namespace kivo {

KeyPreview::KeyPreview(QWidget* window, Handler onKeyDown, Handler onKeyUp)
    : QObject(window), window_(window), down_(std::move(onKeyDown)), up_(std::move(onKeyUp)) {
    qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview() { qApp->removeEventFilter(this); }

bool KeyPreview::firstSight(QWidget* w, QEvent* event) {
    // A key nobody takes travels on to the parents of its receiver: see it once.
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool travelling = last_.event == event && last_.type == event->type() && last_.key == key &&
                            last_.receiver && w != last_.receiver && w->isAncestorOf(last_.receiver);
    if (travelling) return false;
    last_ = {event, event->type(), key, w};
    return true;
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || (w != window_ && !window_->isAncestorOf(w)) || !firstSight(w, event)) return false;
    const auto& key = *static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress && down_) down_(key);
    if (type == QEvent::KeyRelease && up_) up_(key);
    return false;
}

}  // namespace kivo
