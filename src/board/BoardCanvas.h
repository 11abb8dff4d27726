#pragma once
#include <QImage>
#include <QWidget>

namespace kivo {

class BoardModel;

// The overlay layer Image_temp as the user meets it: it shows the composed layers and
// takes the mouse. Repaints only what the board reports as changed.
class BoardCanvas final : public QWidget {
    Q_OBJECT
public:
    BoardCanvas(BoardModel& model, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BoardModel& model_;
    QImage scratch_;
};

}  // namespace kivo
