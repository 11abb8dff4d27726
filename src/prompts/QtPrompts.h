#pragma once
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "core/Prompts.h"

class QDialog;

namespace kivo {

class Platform;

// Real dialogs. Each is owned by a window of ours, so that a window manager keeps it above
// the board and the board in front while it is open; when it closes, the keyboard goes back
// to the modal window still open, else to the board when it is up (ours, or a running copy's
// when this copy only tells the user it exists).
class QtPrompts final : public Prompts {
public:
    explicit QtPrompts(Platform& platform);

    // Owns the dialogs asked for without an owner while no modal window is open.
    void setDefaultOwner(QWidget* owner) { defaultOwner_ = owner; }

    void message(QWidget* owner, const QString& caption, const QString& text) override;
    SaveChoice askToSave(QWidget* owner, const QString& caption, const QString& text) override;
    bool askYesOrNo(QWidget* owner, const QString& caption, const QString& text, const QString& yes,
                    const QString& no) override;
    void applicationError(const QString& text) override;
    std::optional<FontChoice> chooseFont(const QFont& initial, TColor initialColor) override;
    std::optional<TColor> chooseColor(TColor initial) override;
    std::optional<QString> openFile(QWidget* owner, const QString& filter) override;
    std::optional<QString> openFile(QWidget* owner, const QString& filter, const QString& defaultExtension) override;
    std::optional<QString> saveFile(QWidget* owner, const QString& filter, const QString& defaultExtension) override;

    // "description|patterns|..." as the file dialog's name filters. A description shows as
    // written; the patterns are added in brackets only when the dialog could not read them
    // out of the description (it takes the last bracketed, space-separated list, or the
    // whole text).
    static QStringList nameFilters(const QString& filter);

private:
    QWidget* ownerFor(QWidget* owner) const;
    int run(QDialog& dialog);
    void keyboardBack();

    Platform& platform_;
    QPointer<QWidget> defaultOwner_;
};

}  // namespace kivo
