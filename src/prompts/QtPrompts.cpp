#include "prompts/QtPrompts.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include "core/AppInfo.h"
#include "platform/Platform.h"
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

// The patterns Qt's file dialog reads out of a name filter: the space-separated list in the
// last brackets that close the text, else the whole text split at spaces.
QStringList patternsReadFrom(const QString& nameFilter) {
    static const QRegularExpression bracketed(
        QStringLiteral("^(.*)\\(([a-zA-Z0-9_.,*? +;#\\-\\[\\]@\\{\\}/!<>\\$%&=^~:\\|]*)\\)$"));
    const QRegularExpressionMatch match = bracketed.match(nameFilter);
    return (match.hasMatch() ? match.captured(2) : nameFilter).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace

QtPrompts::QtPrompts(Platform& platform) : platform_(platform) {}

QStringList QtPrompts::nameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';')))
            if (!p.trimmed().isEmpty()) patterns << p.trimmed();
        if (patternsReadFrom(description) == patterns)
            filters << description;
        else
            filters << QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

QWidget* QtPrompts::ownerFor(QWidget* owner) const {
    if (owner) return owner->window();
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return defaultOwner_.data();
}

int QtPrompts::run(QDialog& dialog) {
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    const int result = dialog.exec();
    dialog.hide();
    keyboardBack();
    return result;
}

void QtPrompts::keyboardBack() {
    // The window manager hands the keyboard to whatever it picks, often the program under the
    // frozen board, which then rises over it.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        platform_.forceForeground(modal->winId());
        return;
    }
    if (const WindowId board = platform_.shownWindowOfClass(kBoardClassName)) {
        platform_.forceForeground(board);
        // Forcing raises the board too; without a window manager only the order of raising
        // keeps our toolbar over it.
        if (defaultOwner_ && defaultOwner_->isVisible()) defaultOwner_->raise();
    }
}

void QtPrompts::message(QWidget* owner, const QString& caption, const QString& text) {
    CopyableMessageBox box(QMessageBox::NoIcon, caption, forDisplay(text), QMessageBox::Ok, ownerFor(owner));
    run(box);
}

Prompts::SaveChoice QtPrompts::askToSave(QWidget* owner, const QString& caption, const QString& text) {
    CopyableMessageBox box(QMessageBox::NoIcon, caption, forDisplay(text), QMessageBox::NoButton, ownerFor(owner));
    QPushButton* save = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
    QPushButton* dontSave = box.addButton(QStringLiteral("不保存"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    run(box);
    if (box.clickedButton() == save) return SaveChoice::Save;
    if (box.clickedButton() == dontSave) return SaveChoice::DontSave;
    return SaveChoice::Cancel;
}

bool QtPrompts::askYesOrNo(QWidget* owner, const QString& caption, const QString& text, const QString& yes,
                           const QString& no) {
    CopyableMessageBox box(QMessageBox::NoIcon, caption, forDisplay(text), QMessageBox::NoButton, ownerFor(owner));
    QPushButton* yesButton = box.addButton(yes, QMessageBox::AcceptRole);
    QPushButton* noButton = box.addButton(no, QMessageBox::RejectRole);
    box.setDefaultButton(yesButton);
    box.setEscapeButton(noButton);
    run(box);
    return box.clickedButton() == yesButton;
}

void QtPrompts::applicationError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, applicationTitle(), forDisplay(text), QMessageBox::Ok, ownerFor(nullptr));
    run(box);
}

std::optional<Prompts::FontChoice> QtPrompts::chooseFont(const QFont& initial, TColor initialColor) {
    FontDialog dialog(initial, initialColor, ownerFor(nullptr));
    if (run(dialog) != QDialog::Accepted) return std::nullopt;
    return FontChoice{dialog.selectedFont(), dialog.selectedColor()};
}

std::optional<TColor> QtPrompts::chooseColor(TColor initial) {
    QColorDialog dialog(toQColor(initial), ownerFor(nullptr));
    dialog.setWindowTitle(QStringLiteral("颜色"));
    if (run(dialog) != QDialog::Accepted) return std::nullopt;
    const QColor c = dialog.selectedColor();
    return rgbToTColor(c.red(), c.green(), c.blue());
}

std::optional<QString> QtPrompts::saveFile(QWidget* owner, const QString& filter, const QString& defaultExtension) {
    QFileDialog dialog(ownerFor(owner), QStringLiteral("保存"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(nameFilters(filter));
    dialog.setDefaultSuffix(defaultExtension);
    // A name typed without an extension takes the chosen type's (PDF 文档 gives .pdf).
    QString extension = defaultExtension;
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& chosen) {
        const QRegularExpressionMatch pattern = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(chosen);
        extension = pattern.hasMatch() ? pattern.captured(1) : defaultExtension;
        dialog.setDefaultSuffix(extension);
    });
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (run(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return withDefaultExtension(dialog.selectedFiles().first(), extension);
}

std::optional<QString> QtPrompts::openFile(QWidget* owner, const QString& filter) {
    return openFile(owner, filter, QString());
}

std::optional<QString> QtPrompts::openFile(QWidget* owner, const QString& filter, const QString& defaultExtension) {
    QFileDialog dialog(ownerFor(owner), QStringLiteral("打开"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(nameFilters(filter));
    // The dialog looks for the file under the completed name, as it saves under one.
    dialog.setDefaultSuffix(defaultExtension);
    if (run(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return withDefaultExtension(dialog.selectedFiles().first(), defaultExtension);
}

}  // namespace kivo
