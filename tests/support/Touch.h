#pragma once
// A finger on a touch screen, as the window system reports it: through the widget's native
// window, with Qt making no mouse of it, so only touch handling sees the tap.
#include <QCoreApplication>
#include <QPointingDevice>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace kivo::test {

// Puts a finger down at `local` on the widget and lifts it.
inline void tapWithFinger(QWidget* widget, QPoint local) {
    static QPointingDevice* const screen = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    const bool synthesized = QCoreApplication::testAttribute(Qt::AA_SynthesizeMouseForUnhandledTouchEvents);
    QCoreApplication::setAttribute(Qt::AA_SynthesizeMouseForUnhandledTouchEvents, false);
    QWindow* window = widget->window()->windowHandle();
    const QPoint at = widget->mapTo(widget->window(), local);
    QTest::touchEvent(window, screen).press(0, at, window);
    QTest::touchEvent(window, screen).release(0, at, window);
    QCoreApplication::processEvents();
    QCoreApplication::setAttribute(Qt::AA_SynthesizeMouseForUnhandledTouchEvents, synthesized);
}

}  // namespace kivo::test
