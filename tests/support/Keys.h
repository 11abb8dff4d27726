#pragma once
// Keys as the window system delivers them: to the native window, which hands them to its
// focused control. Keys sent straight to a control skip the window and its key preview.
#include <QEvent>
#include <QString>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace kivo::test {

// One key event, with no modifier presses around it.
inline void deliverKey(QWidget* focus, QEvent::Type type, int key, Qt::KeyboardModifiers held = Qt::NoModifier,
                       const QString& text = QString()) {
    focus->setFocus();
    qt_handleKeyEvent(focus->window()->windowHandle(), type, key, held, text);
}

// A press and its release, with the modifiers pressed around them and the character typed.
inline void typeKey(QWidget* focus, Qt::Key key, Qt::KeyboardModifiers held = Qt::NoModifier) {
    focus->setFocus();
    QTest::keyClick(focus->window()->windowHandle(), key, held);
}

}  // namespace kivo::test
