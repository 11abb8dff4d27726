#pragma once
// A red strip at the middle of a monitor's left edge, above every other window, full-screen
// ones (a slide show) included. Touching it brings the board up on that monitor, and the
// toolbar with it. Monitors the toolbar does not stand on have one each; on the toolbar's own
// monitor one lies over the folded toolbar, which a full-screen window could cover.
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace kivo {

class Platform;

class MonitorStrip final : public QWidget {
    Q_OBJECT
public:
    MonitorStrip(Platform& platform, QScreen* screen, const char* className = "TMonitorStrip");
    ~MonitorStrip() override;

    QScreen* monitor() const { return screen_; }
    void setMonitor(QScreen* screen);
    // To the middle of its monitor's left edge, where the toolbar's own strip would be.
    void place();

signals:
    void touched(QScreen* screen);

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void touchAt(QPoint global);

    Platform& platform_;
    QPointer<QScreen> screen_;
    QPoint pointerAtShow_;  // an arrival there without a move since is no touch
};

}  // namespace kivo
