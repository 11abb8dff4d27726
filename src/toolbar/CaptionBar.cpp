#include "toolbar/CaptionBar.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>

namespace kivo {

namespace {

const QColor kCaptionColour(0x2b, 0x57, 0x9a);

// The close box: a white cross on the caption, on red while the pointer is over it, so it
// reads on the caption's dark blue with any style.
class CloseBox final : public QAbstractButton {
public:
    explicit CloseBox(QWidget* parent) : QAbstractButton(parent) { setAttribute(Qt::WA_Hover); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (isDown())
            p.fillRect(rect(), QColor(0xa0, 0x0d, 0x18));
        else if (underMouse())
            p.fillRect(rect(), QColor(0xe8, 0x11, 0x23));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        const QRectF cross = QRectF(rect()).adjusted(5, 5, -5, -5);
        p.drawLine(cross.topLeft(), cross.bottomRight());
        p.drawLine(cross.topRight(), cross.bottomLeft());
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
        return QAbstractButton::event(e);
    }
};

}  // namespace

CaptionBar::CaptionBar(QWidget* window) : QWidget(window), close_(new CloseBox(this)) {
    close_->setObjectName(QStringLiteral("CloseBox"));
    close_->setText(QStringLiteral("×"));
    close_->setToolTip(QStringLiteral("关闭"));
    close_->setFocusPolicy(Qt::NoFocus);
    connect(close_, &QAbstractButton::clicked, this, &CaptionBar::closeRequested);
}

void CaptionBar::resizeEvent(QResizeEvent*) { close_->setGeometry(width() - kHeight, 0, kHeight, kHeight); }

void CaptionBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kCaptionColour);
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(Qt::white);
    // The caption may start with spaces (the countdown): keep them.
    p.drawText(QRect(3, 0, width() - kHeight - 3, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip,
               window()->windowTitle());
}

}  // namespace kivo
