#include "app/Startup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "app/DevicePixels.h"
#include "board/BoardController.h"
#include "boardwindow/TForm_flash.h"
#include "core/AppInfo.h"
#include "platform/Platform.h"
#include "core/Prompts.h"
#include "toolbar/TForm_mupa.h"

namespace kivo {

ApplicationWindows::~ApplicationWindows() {
    Form_flash.reset();
    Form_mupa.reset();
    controller.reset();
}

std::unique_ptr<ApplicationWindows> StartUp(Platform& platform, Prompts& prompts, const QString& executablePath) {
    // The claim first: a copy started at the same moment has no window yet to be found by.
    // The probe still counts any window of the toolbar's class as a running copy.
    if (!platform.claimSingleInstance() || platform.topLevelWindowOfClassExists(kToolbarClassName)) {
        prompts.message(nullptr, promptCaption(), alreadyRunningText());
        return nullptr;
    }
    QCoreApplication::setApplicationName(applicationTitle());
    auto windows = std::make_unique<ApplicationWindows>();
    // The board is in the screen's device pixels.
    windows->controller = std::make_unique<BoardController>(primaryDeviceSize(), platform, prompts);
    windows->Form_mupa = std::make_unique<TForm_mupa>(platform, prompts, *windows->controller, executablePath);
    windows->Form_flash =
        std::make_unique<TForm_flash>(platform, prompts, *windows->controller, windows->Form_mupa.get());
    windows->controller->setMessageOwner(windows->Form_mupa.get());
    return windows;
}

}  // namespace kivo
