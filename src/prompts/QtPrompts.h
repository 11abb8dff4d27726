#pragma once
#include "prompts/Prompts.h"

namespace kivo {

// Real dialogs.
class QtPrompts final : public Prompts {
public:
    void message(QWidget* owner, const QString& caption, const QString& text) override;
    void applicationError(const QString& text) override;
    std::optional<FontChoice> chooseFont(const QFont& initial, TColor initialColor) override;
    std::optional<TColor> chooseColor(TColor initial) override;
    std::optional<QString> openFile(QWidget* owner, const QString& filter) override;
    std::optional<QString> saveFile(QWidget* owner, const QString& filter, const QString& defaultExtension) override;
};

}  // namespace kivo
