#pragma once
// The program's few options, answered before any window or display is needed.
#include <QString>
#include <QStringList>
#include <optional>

namespace kivo {

struct CommandLine {
    enum class Action { Run, Help, Version, AutostartOn, AutostartOff, Invalid };
    // What a started program does at once, as if its global key had been pressed: a desktop
    // that gives no global keys binds these to shortcuts of its own. A copy that already runs
    // is handed the request, and the new one ends.
    enum class Request { None, Board, Countdown };
    Action action = Action::Run;
    Request request = Request::None;  // with Run
    QString error;  // for Invalid: what was wrong, in Chinese
};

// The arguments after the program's name.
CommandLine parseCommandLine(const QStringList& arguments);

QString helpText();
QString versionText();  // "Kivo电子白板 <version>"
QString usageErrorText(const QString& error);  // the error with a pointer to --help

// What one option did: the text to show and the exit code (0: on standard output,
// otherwise on standard error).
struct OptionOutcome {
    int exitCode = 0;
    QString message;
};

// The folder XDG_CONFIG_HOME names when it is absolute, else ~/.config.
QString xdgConfigHome();

// The login autostart entry, <configHome>/autostart/kivo-whiteboard.desktop.
QString autostartEntryPath(const QString& configHome);
// Its text: starts programPath (absolute), quoted as desktop entries want.
QString autostartEntryText(const QString& programPath);
// Writes the entry (again, when it is there) or removes it.
OptionOutcome setAutostart(bool on, const QString& configHome, const QString& programPath);

// An Exec= value that runs exactly this program: a path with a reserved character is
// quoted, and the result is escaped as a desktop entry's string.
QString desktopExecValue(const QString& programPath);

// Runs an option that needs no display; Run is not one of them.
OptionOutcome runOption(const CommandLine& commandLine, const QString& programPath);

// The program's arguments answered, its output printed: the exit code, or nothing when the
// program is to start, with `request` (when given) set to what it is to do at once.
std::optional<int> answerCommandLine(int argc, char** argv, CommandLine::Request* request = nullptr);

}  // namespace kivo
