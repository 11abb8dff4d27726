#pragma once
#include <QWidget>

namespace kivo {

// A rectangle outline with no fill over the board, such as the box eraser's box.
class OutlineShape final : public QWidget {
    Q_OBJECT
public:
    explicit OutlineShape(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kivo
