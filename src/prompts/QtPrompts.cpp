#include "prompts/QtPrompts.h"

#include <QClipboard>
#include <QColorDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QFileDialog>
#include <QMessageBox>

#include "core/AppInfo.h"
#include "prompts/FontDialog.h"

namespace kivo {

namespace {
// Texts keep the desktop's carriage returns; a message box breaks lines on newlines.
QString forDisplay(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
// Ctrl+C copies a message's caption and text, as the desktop's message boxes do on Windows, so
// that a saved file's path can be pasted elsewhere.
class CopyableMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(windowTitle() + QLatin1Char('\n') + text());
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
};

}  // namespace

void QtPrompts::message(QWidget* owner, const QString& caption, const QString& text) {
    CopyableMessageBox box(QMessageBox::Information, caption, forDisplay(text), QMessageBox::Ok, owner);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void QtPrompts::applicationError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, applicationTitle(), forDisplay(text), QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

std::optional<Prompts::FontChoice> QtPrompts::chooseFont(const QFont& initial, TColor initialColor) {
    FontDialog dialog(initial, initialColor);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return FontChoice{dialog.selectedFont(), dialog.selectedColor()};
}

std::optional<TColor> QtPrompts::chooseColor(TColor initial) {
    QColorDialog dialog(toQColor(initial));
    dialog.setWindowTitle(QStringLiteral("颜色"));
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QColor c = dialog.selectedColor();
    return rgbToTColor(c.red(), c.green(), c.blue());
}

namespace {
// "description|patterns|..." becomes Qt's "description (patterns);;...".
QStringList qtFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return filters;
}
}  // namespace

std::optional<QString> QtPrompts::saveFile(QWidget* owner, const QString& filter, const QString& defaultExtension) {
    QFileDialog dialog(owner, QStringLiteral("保存"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(qtFilters(filter));
    dialog.setDefaultSuffix(defaultExtension);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> QtPrompts::openFile(QWidget* owner, const QString& filter) {
    QFileDialog dialog(owner, QStringLiteral("打开"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(qtFilters(filter));
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

}  // namespace kivo
