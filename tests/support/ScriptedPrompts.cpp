/*
 * Stands in for a user at the dialogs: each call first records what was asked, then returns the
 * answer the test set beforehand. As recording comes first, a cancelled dialog is on record too,
 * and a test can check both the questions and their order.
 */
#include "support/ScriptedPrompts.h"

#include "core/AppInfo.h"

namespace kivo::test {

void ScriptedPrompts::message(QWidget*, const QString& caption, const QString& text) {
    asked.push_back({QStringLiteral("message"), caption, text});
}

Prompts::SaveChoice ScriptedPrompts::askToSave(QWidget*, const QString& caption, const QString& text) {
    asked.push_back({QStringLiteral("save?"), caption, text});
    return saveChoice;
}

bool ScriptedPrompts::askYesOrNo(QWidget*, const QString& caption, const QString& text, const QString& yes,
                                 const QString& no) {
    // One string holds the text and both buttons: "Delete?" with Yes and No is kept as
    // "Delete?|Yes|No".
    asked.push_back({QStringLiteral("yes?"), caption, text + u'|' + yes + u'|' + no});
    return yesAnswer;
}

void ScriptedPrompts::applicationError(const QString& text) {
    // The caller gives no caption here, so the application's own title is recorded in its place.
    asked.push_back({QStringLiteral("error"), applicationTitle(), text});
}

std::optional<Prompts::FontChoice> ScriptedPrompts::chooseFont(const QFont&, TColor) {
    asked.push_back({QStringLiteral("font"), QString(), QString()});
    return fontAnswer;
}

std::optional<TColor> ScriptedPrompts::chooseColor(TColor initial) {
    asked.push_back({QStringLiteral("color"), QString(), QString()});
    colorDialogStarts.push_back(initial);
    return colorAnswer;
}

std::optional<QString> ScriptedPrompts::openFile(QWidget* owner, const QString& filter) {
    // The longer overload does the recording; recording here too would count one dialog twice. The
    // extension is listed even for this call, so `fileFilters` and `fileExtensions` keep equal
    // lengths.
    return openFile(owner, filter, QString());
}

std::optional<QString> ScriptedPrompts::openFile(QWidget*, const QString& filter, const QString& defaultExtension) {
    asked.push_back({QStringLiteral("open"), QString(), QString()});
    fileFilters.push_back(filter);
    fileExtensions.push_back(defaultExtension);
    if (!fileAnswer) return std::nullopt;
    return withDefaultExtension(*fileAnswer, defaultExtension);
}

std::optional<QString> ScriptedPrompts::saveFile(QWidget*, const QString& filter, const QString& defaultExtension) {
    asked.push_back({QStringLiteral("save"), QString(), QString()});
    saveFilters.push_back(filter);
    saveExtensions.push_back(defaultExtension);
    if (!saveAnswer) return std::nullopt;
    return withDefaultExtension(*saveAnswer, defaultExtension);
}

}  // namespace kivo::test
