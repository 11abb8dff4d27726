#pragma once
// Prompts that show nothing and answer no: for benchmarks, where no one is there to answer.
#include "core/Prompts.h"

namespace kivo::test {

struct SilentPrompts final : Prompts {
    void message(QWidget*, const QString&, const QString&) override {}
    SaveChoice askToSave(QWidget*, const QString&, const QString&) override { return SaveChoice::Cancel; }
    bool askYesOrNo(QWidget*, const QString&, const QString&, const QString&, const QString&) override {
        return false;
    }
    void applicationError(const QString&) override {}
    std::optional<FontChoice> chooseFont(const QFont&, TColor) override { return std::nullopt; }
    std::optional<TColor> chooseColor(TColor) override { return std::nullopt; }
    std::optional<QString> openFile(QWidget*, const QString&) override { return std::nullopt; }
    std::optional<QString> saveFile(QWidget*, const QString&, const QString&) override { return std::nullopt; }
};

}  // namespace kivo::test
