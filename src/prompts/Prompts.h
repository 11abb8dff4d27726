#pragma once
// Every modal question the program puts to the user goes through here, so that tests
// can answer instead of a person and never block on a dialog.
#include <QFont>
#include <QString>
#include <optional>

#include "core/Colors.h"

class QWidget;

namespace kivo {

class Prompts {
public:
    virtual ~Prompts() = default;

    // A message box with one OK button; returns when the user has closed it.
    virtual void message(QWidget* owner, const QString& caption, const QString& text) = 0;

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

    // The save-file dialog, with a filter of the same form. A name typed without an extension
    // gets `defaultExtension`; an existing file is chosen without a question. Nothing when
    // cancelled.
    virtual std::optional<QString> saveFile(QWidget* owner, const QString& filter, const QString& defaultExtension) = 0;
};

}  // namespace kivo
