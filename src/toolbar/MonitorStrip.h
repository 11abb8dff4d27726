#pragma once
// The red strip on a monitor the toolbar does not stand on. Touching it brings the board up on
// that monitor, and the toolbar with it; the toolbar is the strip of its own monitor.
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace kivo {

class Platform;

class MonitorStrip final : public QWidget {
    Q_OBJECT
public:
    MonitorStrip(Platform& platform, QScreen* screen);

    QScreen* monitor() const { return screen_; }
    void setMonitor(QScreen* screen);
    // To the middle of its monitor's left edge, where the toolbar's own strip would be.
    void place();

signals:
    void touched(QScreen* screen);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Platform& platform_;
    QPointer<QScreen> screen_;
};

}  // namespace kivo
