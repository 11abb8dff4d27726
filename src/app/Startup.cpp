#include "app/Startup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>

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

std::unique_ptr<ApplicationWindows> StartUp(Platform& platform, Prompts& prompts, const QString& executablePath,
                                            std::optional<GlobalKey> asked) {
    // The claim first: a copy started at the same moment has no window yet to be found by.
    // The probe still counts any window of the toolbar's class as a running copy.
    if (!platform.claimSingleInstance() || platform.topLevelWindowOfClassExists(kToolbarClassName)) {
        if (asked && platform.sendKeyToWindowOfClass(kToolbarClassName, *asked)) return nullptr;
        prompts.message(nullptr, promptCaption(), alreadyRunningText());
        return nullptr;
    }
    QCoreApplication::setApplicationName(applicationTitle());
    auto windows = std::make_unique<ApplicationWindows>();
    // The board is in the device pixels of its monitor, the primary until it comes up elsewhere.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? deviceRect(screen).size() : QSize(800, 600);
    windows->controller = std::make_unique<BoardController>(screenSize, platform, prompts);
    if (screen) windows->controller->model().setScreenArea(deviceRect(screen));
    windows->Form_mupa = std::make_unique<TForm_mupa>(platform, prompts, *windows->controller, executablePath);
    windows->Form_flash =
        std::make_unique<TForm_flash>(platform, prompts, *windows->controller, windows->Form_mupa.get());
    windows->controller->setMessageOwner(windows->Form_mupa.get());
#ifndef QT_NO_SESSIONMANAGER
    // The session ending asks about unsaved ink as the close box does, when it may ask at all.
    QObject::connect(
        qGuiApp, &QGuiApplication::commitDataRequest, windows->controller.get(),
        [controller = windows->controller.get()](QSessionManager& session) {
            if (!controller->hasUnsavedInk() || !session.allowsInteraction()) return;
            bool saved = false;
            if (controller->readyToQuit([&saved] { saved = true; })) return;
            // The session waits for the answer: a save the user chose is finished here.
            controller->finishFileWork();
            if (!saved) session.cancel();
        },
        Qt::DirectConnection);
#endif
    // A strip touched brings the board up on its monitor; the toolbar follows the board.
    QObject::connect(windows->Form_mupa.get(), &TForm_mupa::boardWanted, windows->Form_flash.get(),
                     &TForm_flash::ShowBoardOn);
    QObject::connect(windows->Form_flash.get(), &TForm_flash::shownOn, windows->Form_mupa.get(),
                     &TForm_mupa::setHome);
    windows->controller->offerRecovery();
    // Asked to end at once (a shutdown, a kill): the pages kept for recovery first, then a
    // normal exit. Only from here: a request during the question above ends the program as
    // before and leaves the pages it offers where they are.
    platform.onEndRequest([controller = QPointer<BoardController>(windows->controller.get())] {
        QMetaObject::invokeMethod(
            qApp,
            [controller] {
                if (controller) controller->keepForRecoveryNow();
                QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
    });
    if (asked)
        QTimer::singleShot(0, windows->Form_flash.get(), [board = windows->Form_flash.get(), key = *asked] {
            board->WMHotKey(key);
        });
    return windows;
}

}  // namespace kivo
