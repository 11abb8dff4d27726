#pragma once
#include <QWidget>

class QAbstractButton;

namespace kivo {

// The expanded toolbar's small title bar with its close box. Drawn by the program so the
// caption (which also shows the countdown) reads the same with any window manager or none.
class CaptionBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 18;
    explicit CaptionBar(QWidget* window);

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QAbstractButton* close_;
};

}  // namespace kivo
