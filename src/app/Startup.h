#pragma once
#include <QString>
#include <memory>
#include <optional>

#include "platform/Platform.h"

namespace kivo {

class BoardController;
class Prompts;
class TForm_mupa;
class TForm_flash;

// The board controller and the two windows that live as long as the program. The board goes
// first on the way out (it keeps the toolbar above itself), the controller last.
struct ApplicationWindows {
    std::unique_ptr<BoardController> controller;
    std::unique_ptr<TForm_mupa> Form_mupa;
    std::unique_ptr<TForm_flash> Form_flash;
    ~ApplicationWindows();
};

// Start-up up to the message loop. Returns null when another copy runs: the user has then
// been told so and nothing was created. `asked`, a key that the command line stands for, is
// pressed once the message loop runs; when another copy runs, that copy is handed it instead
// and the user hears nothing.
std::unique_ptr<ApplicationWindows> StartUp(Platform& platform, Prompts& prompts, const QString& executablePath,
                                            std::optional<GlobalKey> asked = std::nullopt);

inline QString alreadyRunningText() {
    return QStringLiteral("软件已有一个在运行中！显示为屏幕最左侧中间的红线，鼠标移到红线位置就可展开。");
}

}  // namespace kivo
