#include "support/ScriptedPrompts.h"

#include "core/AppInfo.h"

namespace kivo::test {

void ScriptedPrompts::message(QWidget*, const QString& caption, const QString& text) {
    asked.push_back({QStringLiteral("message"), caption, text});
}

void ScriptedPrompts::applicationError(const QString& text) {
    asked.push_back({QStringLiteral("error"), applicationTitle(), text});
}

}  // namespace kivo::test
