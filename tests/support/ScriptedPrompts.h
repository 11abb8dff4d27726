#pragma once
// Answers the program's questions in tests and remembers what was asked.
#include <QString>
#include <vector>

#include "prompts/Prompts.h"

namespace kivo::test {

struct AskedPrompt {
    QString kind;  // "message" or "error"
    QString caption;
    QString text;
};

class ScriptedPrompts final : public Prompts {
public:
    std::vector<AskedPrompt> asked;

    void message(QWidget* owner, const QString& caption, const QString& text) override;
    void applicationError(const QString& text) override;
};

}  // namespace kivo::test
