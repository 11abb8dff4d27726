#include "toolbar/CaptionBar.h"

#include <QPainter>
#include <QToolButton>

namespace kivo {

CaptionBar::CaptionBar(QWidget* window) : QWidget(window), close_(new QToolButton(this)) {
    close_->setText(QStringLiteral("×"));
    close_->setToolTip(QStringLiteral("关闭"));
    close_->setAutoRaise(true);
    close_->setFocusPolicy(Qt::NoFocus);
    connect(close_, &QToolButton::clicked, this, &CaptionBar::closeRequested);
}

void CaptionBar::resizeEvent(QResizeEvent*) {
    close_->setGeometry(width() - kHeight, 0, kHeight, kHeight);
}

void CaptionBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x2b, 0x57, 0x9a));
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(Qt::white);
    // The caption may start with spaces (the countdown): keep them.
    p.drawText(QRect(3, 0, width() - kHeight - 3, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip,
               window()->windowTitle());
}

}  // namespace kivo
