/*
 * Counts nested holds and keeps one application-wide event filter installed while the count is
 * above zero. The filter swallows mouse, wheel, key, shortcut, touch and tablet events, and lets
 * others such as paints and timers through. Each hold needs its own release before input flows
 * again.
 */
#include "app/InputHold.h"

#include <QCoreApplication>
#include <QEvent>

namespace kivo {

InputHold::~InputHold() {
    if (depth_ > 0) QCoreApplication::instance()->removeEventFilter(this);
}

void InputHold::hold() {
    // Installed last, the filter runs before every other one, the key preview's included.
    if (depth_++ == 0) QCoreApplication::instance()->installEventFilter(this);
}

void InputHold::release() {
    // A release without a hold is ignored, so the depth never goes negative.
    if (depth_ > 0 && --depth_ == 0) QCoreApplication::instance()->removeEventFilter(this);
}

bool InputHold::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
            // True ends delivery here: the event is dropped, not kept for later.
            return true;
        default:
            return false;
    }
}

}  // namespace kivo
