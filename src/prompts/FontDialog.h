#pragma once
// Chooses the font of drawn text and its colour from the 16 standard colours.
#include <QDialog>
#include <QFont>

#include "core/Colors.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QSpinBox;

namespace kivo {

class FontDialog final : public QDialog {
    Q_OBJECT
public:
    FontDialog(const QFont& initial, TColor initialColor, QWidget* parent = nullptr);

    QFont selectedFont() const;
    TColor selectedColor() const;

private:
    void updateSample();

    QFontComboBox* family_;
    QSpinBox* size_;
    QCheckBox* bold_;
    QCheckBox* italic_;
    QCheckBox* underline_;
    QCheckBox* strikeOut_;
    QComboBox* color_;
    QLabel* sample_;
};

}  // namespace kivo
