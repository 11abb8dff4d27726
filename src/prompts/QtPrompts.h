#pragma once
#include "prompts/Prompts.h"

namespace kivo {

// Real dialogs.
class QtPrompts final : public Prompts {
public:
    void message(QWidget* owner, const QString& caption, const QString& text) override;
    void applicationError(const QString& text) override;
};

}  // namespace kivo
