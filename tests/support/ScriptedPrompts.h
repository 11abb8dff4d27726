#pragma once
// Answers the program's questions in tests and remembers what was asked.
#include <QString>
#include <vector>

#include "core/Prompts.h"

namespace kivo::test {

struct AskedPrompt {
    QString kind;  // "message", "error", "save?" or the dialog's: "font", "color", "open", "save"
    QString caption;
    QString text;
};

class ScriptedPrompts final : public Prompts {
public:
    std::vector<AskedPrompt> asked;
    // Answers for the dialogs: nothing means the user cancels.
    SaveChoice saveChoice = SaveChoice::Cancel;  // to the question whether to save
    bool yesAnswer = false;                       // to a question of two answers
    std::optional<FontChoice> fontAnswer;
    std::optional<TColor> colorAnswer;
    std::vector<TColor> colorDialogStarts;  // the colour each colour dialog opened with
    std::optional<QString> fileAnswer;
    std::vector<QString> fileFilters;     // the filter each open-file dialog was given
    std::vector<QString> fileExtensions;  // and its default extension
    std::optional<QString> saveAnswer;
    std::vector<QString> saveFilters;  // the filter and default extension of each save dialog
    std::vector<QString> saveExtensions;

    void message(QWidget* owner, const QString& caption, const QString& text) override;
    SaveChoice askToSave(QWidget* owner, const QString& caption, const QString& text) override;
    // Kept as "yes?" with the text, then the two buttons, after "|".
    bool askYesOrNo(QWidget* owner, const QString& caption, const QString& text, const QString& yes,
                    const QString& no) override;
    void applicationError(const QString& text) override;
    std::optional<FontChoice> chooseFont(const QFont& initial, TColor initialColor) override;
    std::optional<TColor> chooseColor(TColor initial) override;
    // The answers stand for typed names: they get the default extension as in the dialogs.
    std::optional<QString> openFile(QWidget* owner, const QString& filter) override;
    std::optional<QString> openFile(QWidget* owner, const QString& filter, const QString& defaultExtension) override;
    std::optional<QString> saveFile(QWidget* owner, const QString& filter, const QString& defaultExtension) override;
};

}  // namespace kivo::test
