// Kivo whiteboard: rests as a red strip at the left screen edge; touching it freezes the
// desktop under a board to draw on.
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/Startup.h"
#include "core/CommandLine.h"
#include "platform/PlatformFactory.h"
#include "prompts/QtPrompts.h"
#include "toolbar/TForm_mupa.h"

int main(int argc, char* argv[]) {
    // --help, --version and --autostart answer here, with no display needed.
    kivo::CommandLine::Request request = kivo::CommandLine::Request::None;
    if (const std::optional<int> answered = kivo::answerCommandLine(argc, argv, &request)) return *answered;
#ifdef SIGXFSZ
    // A write past a file-size limit then fails and says so, instead of ending the program
    // with every unsaved page.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    kivo::chooseWindowSystem();
    if (!kivo::desktopReachable()) {
        std::fputs(
            "Kivo电子白板: 无法连接到 X11 显示 (DISPLAY)，程序需要图形桌面才能运行；Wayland 桌面上需要开启 XWayland。\n"
            "Kivo whiteboard: cannot reach an X11 display; set DISPLAY to a running X server (XWayland on Wayland).\n",
            stderr);
        return 1;
    }
    // The windows follow the desktop's scale (Xft.dpi / 96 on X11, the monitor's scale on Windows)
    // in whole steps, halves rounded down: the layout is then exactly the 1x one multiplied, and
    // a 150 % desktop, often a small laptop screen, keeps the toolbar and the capture window's
    // panel (900 pixels wide) on screen. The board's layers stay in device pixels.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);  // the toolbar's own close ends the program
    // The standard dialogs' own buttons and labels in Chinese too.
    Q_INIT_RESOURCE(translations);
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral(":/translations/qtbase_zh_CN")) ||
        qtTexts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTexts);
    auto platform = kivo::createPlatform();
    kivo::QtPrompts prompts(*platform);
    std::optional<kivo::GlobalKey> asked;
    if (request == kivo::CommandLine::Request::Board) asked = kivo::GlobalKey::F2;
    if (request == kivo::CommandLine::Request::Countdown) asked = kivo::GlobalKey::F9;
    auto windows = kivo::StartUp(*platform, prompts, QCoreApplication::applicationFilePath(), asked);
    if (!windows) return 0;
    prompts.setDefaultOwner(windows->Form_mupa.get());
    windows->Form_mupa->show();
    const int code = app.exec();
    windows.reset();
    return code == 0 ? 0 : code;
}
