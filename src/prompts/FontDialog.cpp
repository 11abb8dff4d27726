/*
 * Builds the font dialog and turns the state of its widgets into a font and a colour. The widgets
 * are the only state: selectedFont and selectedColor read them afresh, and updateSample draws the
 * sample from those same two results, so the user sees what the caller will get. QtPrompts runs
 * the dialog and reads both once it is accepted.
 */
#include "prompts/FontDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "graphics/Graphics.h"

namespace kivo {

// Fills the widgets first and connects their signals last, so updateSample does not run on a
// half-filled dialog; one direct call at the end draws the first sample. The widgets belong to the
// dialog through Qt's parent links and need no deleting.
FontDialog::FontDialog(const QFont& initial, TColor initialColor, QWidget* parent)
    : QDialog(parent),
      family_(new QFontComboBox(this)),
      size_(new QSpinBox(this)),
      bold_(new QCheckBox(QStringLiteral("粗体"), this)),
      italic_(new QCheckBox(QStringLiteral("斜体"), this)),
      underline_(new QCheckBox(QStringLiteral("下划线"), this)),
      strikeOut_(new QCheckBox(QStringLiteral("删除线"), this)),
      color_(new QComboBox(this)),
      sample_(new QLabel(QStringLiteral("白板文字 AaBbYyZz"), this)) {
    setWindowTitle(QStringLiteral("字体"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    family_->setCurrentFont(QFont(QFontInfo(initial).family()));  // the face shown, not a missing first choice
    // The range must come before the value: a spin box starts with 0 to 99 and would cut a size of
    // 120 down to 99.
    size_->setRange(1, 500);
    // Sizes are whole points here, so 10.6 becomes 11, and a size that rounds to 0 is raised to 1
    // by the range.
    size_->setValue(qRound(gfx::pagePoints(initial)));
    bold_->setChecked(initial.bold());
    italic_->setChecked(initial.italic());
    underline_->setChecked(initial.underline());
    strikeOut_->setChecked(initial.strikeOut());
    for (const auto& c : kStandardColors) {
        QPixmap swatch(14, 14);
        swatch.fill(toQColor(c.value));
        // The colour travels as the item's data, which selectedColor reads back; the name is only
        // for show.
        color_->addItem(QIcon(swatch), QString::fromUtf8(c.name), QVariant::fromValue(c.value));
        // The item just added is the last one. If no standard colour equals initialColor, the
        // combo box keeps the first entry, which it selected when that was added.
        if (c.value == initialColor) color_->setCurrentIndex(color_->count() - 1);
    }
    // Only a minimum, so the label can still grow for large fonts.
    sample_->setMinimumHeight(60);
    sample_->setAlignment(Qt::AlignCenter);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("字体:"), family_);
    form->addRow(QStringLiteral("大小:"), size_);
    auto* effects = new QHBoxLayout;
    for (QCheckBox* box : {bold_, italic_, underline_, strikeOut_}) effects->addWidget(box);
    form->addRow(QStringLiteral("效果:"), effects);
    form->addRow(QStringLiteral("颜色:"), color_);
    form->addRow(QStringLiteral("示例:"), sample_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    // Adding the form hands it to the dialog's layout, which then owns it; until then it has no
    // parent.
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(family_, &QFontComboBox::currentFontChanged, this, &FontDialog::updateSample);
    connect(size_, &QSpinBox::valueChanged, this, &FontDialog::updateSample);
    for (QCheckBox* box : {bold_, italic_, underline_, strikeOut_})
        connect(box, &QCheckBox::toggled, this, &FontDialog::updateSample);
    connect(color_, &QComboBox::currentIndexChanged, this, &FontDialog::updateSample);
    updateSample();
}

// The combo box supplies the family; size and the four effects are then set from their own
// widgets, whether checked or not, so nothing of them carries over from the box's font.
QFont FontDialog::selectedFont() const {
    QFont f = family_->currentFont();
    f.setPointSize(size_->value());
    f.setBold(bold_->isChecked());
    f.setItalic(italic_->isChecked());
    f.setUnderline(underline_->isChecked());
    f.setStrikeOut(strikeOut_->isChecked());
    return f;
}

TColor FontDialog::selectedColor() const { return color_->currentData().value<TColor>(); }

void FontDialog::updateSample() {
    sample_->setFont(selectedFont());
    // Works on a copy of the palette, so just the text colour changes and the label's other
    // colours stay as they were.
    QPalette p = sample_->palette();
    p.setColor(QPalette::WindowText, toQColor(selectedColor()));
    sample_->setPalette(p);
}

}  // namespace kivo
