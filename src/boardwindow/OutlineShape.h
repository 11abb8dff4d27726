#pragma once
#include <QWidget>

namespace kivo {

// A rectangle outline with no fill over the board, such as the box eraser's box.
class OutlineShape final : public QWidget {
    Q_OBJECT
public:
    explicit OutlineShape(QWidget* parent);

    // Outlines a rectangle of the parent's device pixels, its edges on exactly those pixels
    // whatever the desktop's scale; the line is as thick as the scale makes two pixels.
    void setDeviceBox(const QRect& box);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect box_;  // in the parent's device pixels; empty: the whole widget
};

}  // namespace kivo
