#pragma once
// Shows a window every key the window system delivers to it or to any of its children, once
// and before they get it, without taking the key away from them.
#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

namespace kivo {

class KeyPreview final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QKeyEvent&)>;
    KeyPreview(QWidget* window, Handler onKeyDown, Handler onKeyUp);
    ~KeyPreview() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ours(QObject* nativeWindow) const;

    QWidget* window_;
    Handler down_, up_;
};

}  // namespace kivo
