#pragma once
#include <QImage>
#include <QWidget>
#include <functional>
#include <vector>

#include "board/Contacts.h"
#include "tools/Tool.h"

namespace kivo {

class BoardModel;

// The overlay layer Image_temp as the user meets it: it shows the composed layers and
// takes the mouse. Repaints only what the board reports as changed. The layers are in device
// pixels and shown one to one whatever the desktop's scale; mouse positions reach the board in
// device pixels too.
class BoardCanvas final : public QWidget {
    Q_OBJECT
public:
    BoardCanvas(BoardModel& model, QWidget* parent);

    // Repaints what covers a rectangle of the board's (device) pixels.
    void showChanged(const QRect& device);

    // Where the mouse goes: press, move (with or without buttons) and release.
    std::function<void(const MouseState&)> onPress, onMove, onRelease;
    // Fingers (each touch event whole) and the stylus, with the events' times in milliseconds.
    std::function<void(const std::vector<Contact>&, ulong)> onTouch;
    std::function<void(ulong)> onTouchCancelled;
    std::function<void(const Contact&, ulong)> onStylus;
    // After each repaint.
    std::function<void()> onPainted;

    // kPalmMillimetres in device pixels, by the density of the screen the board is on.
    qreal palmWidth() const;

protected:
    bool event(QEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    BoardModel& model_;
    QImage scratch_;
};

}  // namespace kivo
