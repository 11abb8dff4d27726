#pragma once
// Shows a window every key meant for it or any of its children, once and before they get
// it, without taking the key away from them.
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QKeyEvent;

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
    bool firstSight(QWidget* receiver, QEvent* event);

    QWidget* window_;
    Handler down_, up_;
    struct Seen {
        const QEvent* event = nullptr;
        QEvent::Type type = QEvent::None;
        int key = 0;
        QPointer<QWidget> receiver;
    } last_;
};

}  // namespace kivo
