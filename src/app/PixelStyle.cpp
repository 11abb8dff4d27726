#include "app/PixelStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QProxyStyle>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>

namespace kivo {

namespace {

// The desktop style sizes its frames, arrows and scroll bars by the font's dots per inch,
// unless the application asks for 96 throughout. Asked for the duration of each call only,
// so that dialogs and tooltips still follow the desktop's scaling.
class At96Dpi {
public:
    At96Dpi() : was_(QCoreApplication::testAttribute(Qt::AA_Use96Dpi)) {
        QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    }
    ~At96Dpi() { QCoreApplication::setAttribute(Qt::AA_Use96Dpi, was_); }
    At96Dpi(const At96Dpi&) = delete;
    At96Dpi& operator=(const At96Dpi&) = delete;

private:
    bool was_;
};

// Also narrows the combo boxes' arrows: the toolbar's width box is 41 pixels wide and must
// show two digits beside its arrow.
class PixelStyle final : public QProxyStyle {
public:
    static constexpr int kComboArrowWidth = 13;

    void drawPrimitive(PrimitiveElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override {
        At96Dpi dpi;
        QProxyStyle::drawPrimitive(e, o, p, w);
    }
    void drawControl(ControlElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override {
        At96Dpi dpi;
        QProxyStyle::drawControl(e, o, p, w);
    }
    void drawComplexControl(ComplexControl c, const QStyleOptionComplex* o, QPainter* p,
                            const QWidget* w) const override {
        At96Dpi dpi;
        QProxyStyle::drawComplexControl(c, o, p, w);
    }
    QRect subElementRect(SubElement e, const QStyleOption* o, const QWidget* w) const override {
        At96Dpi dpi;
        return QProxyStyle::subElementRect(e, o, w);
    }
    QRect subControlRect(ComplexControl c, const QStyleOptionComplex* o, SubControl sc,
                         const QWidget* w) const override {
        if (c == CC_ComboBox && o && (sc == SC_ComboBoxArrow || sc == SC_ComboBoxEditField)) {
            const QRect r = o->rect;
            const int arrowLeft = r.right() - kComboArrowWidth;
            const QRect area = sc == SC_ComboBoxArrow
                                   ? QRect(arrowLeft, r.top(), kComboArrowWidth + 1, r.height())
                                   : QRect(QPoint(r.left() + 2, r.top() + 2), QPoint(arrowLeft - 1, r.bottom() - 2));
            return visualRect(o->direction, r, area);
        }
        At96Dpi dpi;
        return QProxyStyle::subControlRect(c, o, sc, w);
    }
    SubControl hitTestComplexControl(ComplexControl c, const QStyleOptionComplex* o, const QPoint& at,
                                     const QWidget* w) const override {
        At96Dpi dpi;
        return QProxyStyle::hitTestComplexControl(c, o, at, w);
    }
    QSize sizeFromContents(ContentsType t, const QStyleOption* o, const QSize& s, const QWidget* w) const override {
        At96Dpi dpi;
        return QProxyStyle::sizeFromContents(t, o, s, w);
    }
    int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
        At96Dpi dpi;
        return QProxyStyle::pixelMetric(m, o, w);
    }
    int styleHint(StyleHint h, const QStyleOption* o, const QWidget* w, QStyleHintReturn* r) const override {
        At96Dpi dpi;
        return QProxyStyle::styleHint(h, o, w, r);
    }
    int layoutSpacing(QSizePolicy::ControlType a, QSizePolicy::ControlType b, Qt::Orientation orientation,
                      const QStyleOption* o, const QWidget* w) const override {
        At96Dpi dpi;
        return QProxyStyle::layoutSpacing(a, b, orientation, o, w);
    }
};

QStyle* pixelStyle() {
    // One for the application's life; the application deletes it.
    static QPointer<QStyle> style;
    if (!style) {
        style = new PixelStyle;
        style->setParent(qApp);
    }
    return style;
}

}  // namespace

QFont windowFont(int pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(pixelSize);
    return font;
}

void usePixelSizes(QWidget* root) {
    // A combo box makes its drop-down list on first use: make it now, so it is styled too.
    for (QComboBox* box : root->findChildren<QComboBox*>()) box->view();
    QStyle* style = pixelStyle();
    root->setStyle(style);
    for (QWidget* w : root->findChildren<QWidget*>()) w->setStyle(style);
}

void fitListToItems(QComboBox* box) {
    QAbstractItemView* list = box->view();
    int widest = 0;
    for (int row = 0; row < box->count(); ++row)
        widest = std::max(widest, list->sizeHintForIndex(box->model()->index(row, box->modelColumn())).width());
    const int frame = 2 * list->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, list);
    const int scrollBar = box->count() > box->maxVisibleItems() ? list->verticalScrollBar()->sizeHint().width() : 0;
    list->setMinimumWidth(widest + scrollBar + frame);
}

}  // namespace kivo
