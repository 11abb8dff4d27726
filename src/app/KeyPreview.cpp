#include "app/KeyPreview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace kivo {

KeyPreview::KeyPreview(QWidget* window, Handler onKeyDown, Handler onKeyUp)
    : QObject(window), window_(window), down_(std::move(onKeyDown)), up_(std::move(onKeyUp)) {
    qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview() { qApp->removeEventFilter(this); }

bool KeyPreview::ours(QObject* nativeWindow) const {
    // The window itself, or a drop-down list or other popup that one of its controls opened.
    if (window_->windowHandle() == nativeWindow) return true;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() != nativeWindow) continue;
        for (const QWidget* w = top; w; w = w->parentWidget())
            if (w == window_) return true;
        return false;
    }
    return false;
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    // A key from the window system reaches the native window once, before Qt hands it to the
    // focused control and, when that one ignores it, on to its parents. Watching there sees
    // every press once, however Qt allocates its events.
    if (!watched->isWindowType() || !ours(watched)) return false;
    const auto& key = *static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress && down_) down_(key);
    if (type == QEvent::KeyRelease && up_) up_(key);
    return false;
}

}  // namespace kivo
