#pragma once
// Every modal question the program puts to the user goes through here, so that tests
// can answer instead of a person and never block on a dialog. Once a dialog has closed, the
// window that should have the keyboard has it again: what a dialog leaves to the window
// manager may be any other program.
#include <QFont>
#include <QString>
#include <optional>

#include "core/Colors.h"

class QWidget;

namespace kivo {

// A name whose last part has no dot gets the extension, as a name typed into the file dialogs
// does.
inline QString withDefaultExtension(const QString& name, const QString& extension) {
    const QString last = name.section(QLatin1Char('/'), -1);
    if (extension.isEmpty() || last.isEmpty() || last.contains(QLatin1Char('.'))) return name;
    return name + QLatin1Char('.') + extension;
}

class Prompts {
public:
    virtual ~Prompts() = default;

    // A message box with one OK button; returns when the user has closed it.
    virtual void message(QWidget* owner, const QString& caption, const QString& text) = 0;

    // A question whether to save what would otherwise be lost, with the buttons 保存, 不保存
    // and 取消; closing the box is 取消.
    enum class SaveChoice { Save, DontSave, Cancel };
    virtual SaveChoice askToSave(QWidget* owner, const QString& caption, const QString& text) = 0;

    // A question with two answers, `yes` the default; closing the box is `no`. True for `yes`.
    virtual bool askYesOrNo(QWidget* owner, const QString& caption, const QString& text, const QString& yes,
                            const QString& no) = 0;

    // The application-wide error box, captioned with the application title.
    virtual void applicationError(const QString& text) = 0;

    // The font dialog, offering the 16 standard colours; nothing when cancelled.
    struct FontChoice {
        QFont font;
        TColor color;
    };
    virtual std::optional<FontChoice> chooseFont(const QFont& initial, TColor initialColor) = 0;

    // The colour dialog; nothing when cancelled.
    virtual std::optional<TColor> chooseColor(TColor initial) = 0;

    // The open-file dialog. `filter` pairs descriptions and patterns with "|", as in
    // "图片|*.png;*.jpg|*.png|*.png"; the first pair is selected. Nothing when cancelled.
    virtual std::optional<QString> openFile(QWidget* owner, const QString& filter) = 0;
    // The same, where a name typed without an extension gets `defaultExtension`.
    virtual std::optional<QString> openFile(QWidget* owner, const QString& filter, const QString& defaultExtension) {
        const auto name = openFile(owner, filter);
        return name ? std::optional(withDefaultExtension(*name, defaultExtension)) : std::nullopt;
    }

    // The save-file dialog, with a filter of the same form. A name typed without an extension
    // gets `defaultExtension`; an existing file is chosen without a question. Nothing when
    // cancelled.
    virtual std::optional<QString> saveFile(QWidget* owner, const QString& filter, const QString& defaultExtension) = 0;
};

}  // namespace kivo
