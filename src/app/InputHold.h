#pragma once
// Keeps the user's mouse and keys away from the program's windows while a command waits for
// the desktop to repaint, so that nothing else runs in the middle of the command.
#include <QObject>

namespace kivo {

class InputHold final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~InputHold() override;

    void hold();
    void release();
    bool held() const { return depth_ > 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int depth_ = 0;
};

}  // namespace kivo
