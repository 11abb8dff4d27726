/*
 * Turns the process arguments into either a finished answer or the go-ahead to start.
 * answerCommandLine drives it: parseCommandLine sorts the arguments into an action and a request,
 * a Run result goes back to the caller, and any other action passes through runOption, whose
 * message is printed and whose exit code is returned. For autostart, the configuration folder
 * gives the entry's path, the program's path is quoted and escaped into the entry's text, and
 * setAutostart writes or deletes that file.
 */
#include "core/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

#include "core/AppInfo.h"

#ifndef KIVO_VERSION
#define KIVO_VERSION "0"
#endif

namespace kivo {

namespace {
// Prefixes usage errors and also names the autostart file, so after a change here "--autostart
// off" no longer finds an entry written under the old name. helpText spells the name out
// separately.
const QString kProgram = QStringLiteral("kivo-whiteboard");

QString quoted(const QString& text) { return QStringLiteral("“") + text + QStringLiteral("”"); }

// Qt's own start options go on to Qt: a session manager restores the program with
// "-session <id>", and "-display" or "-platform" pick where it shows.
bool isToolkitOption(const QString& argument, bool& takesValue) {
    static const QStringList withValue = {"-session", "-display", "-platform", "-platformpluginpath", "-platformtheme",
                                          "-plugin", "-qwindowgeometry", "-qwindowicon", "-qwindowtitle", "-name",
                                          "-style", "-stylesheet", "-title", "-visual", "-geometry"};
    static const QStringList alone = {"-reverse", "-sync", "-nograb", "-dograb", "-widgetcount"};
    const QString name = argument.section(QLatin1Char('='), 0, 0);
    // "-style=fusion" brings its value along, so only the bare "-style" uses up the next argument.
    takesValue = withValue.contains(name) && !argument.contains(QLatin1Char('='));
    // Options without a value are compared whole, so "-sync=1" is not taken for one of Qt's.
    return withValue.contains(name) || alone.contains(argument);
}
}  // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine result;
    if (arguments.isEmpty()) return result;
    // Clears the request as well, since a surplus argument is found only after "--board" or
    // "--countdown" has already set it.
    const auto invalid = [&](const QString& error) {
        result.action = CommandLine::Action::Invalid;
        result.request = CommandLine::Request::None;
        result.error = error;
        return result;
    };
    // Nothing but Qt's options: the program starts and Qt reads them.
    qsizetype toolkit = 0;
    bool takesValue = false;
    while (toolkit < arguments.size() && isToolkitOption(arguments[toolkit], takesValue)) {
        // Steps onto the value, and the increment below steps past it. With "-style" alone the
        // index reaches 1, the size of the list, and the error names arguments[0]; with "-style
        // fusion" it ends at 2 and the program starts.
        if (takesValue && ++toolkit == arguments.size())
            return invalid(QStringLiteral("选项 %1 需要一个参数").arg(quoted(arguments[toolkit - 1])));
        ++toolkit;
    }
    if (toolkit == arguments.size()) return result;
    // One argument that is not Qt's is enough to end up here, and the checks then begin again at
    // the first argument, not where the loop stopped.
    const QString& first = arguments[0];
    // How many arguments the one option takes up: 2 for "--autostart on", 1 for "--autostart=on".
    // Whatever stands at that index afterwards is surplus and is named in the error.
    qsizetype used = 1;
    if (first == QLatin1String("-h") || first == QLatin1String("--help")) {
        result.action = CommandLine::Action::Help;
    } else if (first == QLatin1String("--version")) {
        result.action = CommandLine::Action::Version;
    } else if (first == QLatin1String("--board")) {
        result.request = CommandLine::Request::Board;
    } else if (first == QLatin1String("--countdown")) {
        result.request = CommandLine::Request::Countdown;
    } else if (first == QLatin1String("--autostart") || first.startsWith(QLatin1String("--autostart="))) {
        QString value;
        if (first.contains(QLatin1Char('='))) {
            // Takes all that follows the first '=', so "--autostart=" gives an empty value and
            // "--autostart=on=x" gives "on=x"; both are refused below.
            value = first.section(QLatin1Char('='), 1);
        } else if (arguments.size() > 1) {
            value = arguments[1];
            used = 2;
        } else {
            return invalid(QStringLiteral("选项 --autostart 需要一个参数: on 或 off"));
        }
        if (value == QLatin1String("on")) {
            result.action = CommandLine::Action::AutostartOn;
        } else if (value == QLatin1String("off")) {
            result.action = CommandLine::Action::AutostartOff;
        } else {
            return invalid(QStringLiteral("选项 --autostart 的参数应为 on 或 off，而不是 %1").arg(quoted(value)));
        }
    } else if (first.startsWith(QLatin1Char('-'))) {
        return invalid(QStringLiteral("未知的选项 %1").arg(quoted(first)));
    } else {
        return invalid(QStringLiteral("多余的参数 %1").arg(quoted(first)));
    }
    if (arguments.size() > used)
        return invalid(QStringLiteral("一次只能给出一个选项，多余的参数 %1").arg(quoted(arguments[used])));
    return result;
}

QString helpText() {
    return QStringLiteral(
               "用法: kivo-whiteboard [选项]\n"
               "\n"
               "%1: 演示用的屏幕标注白板。程序启动后显示为屏幕左侧中间的一条红线，\n"
               "鼠标移到红线上即冻结当前桌面、打开白板和工具栏；F2 随时打开白板，\n"
               "F9 开始一分钟倒计时。不带选项时启动程序 (需要图形桌面)。\n"
               "\n"
               "选项:\n"
               "  -h, --help             显示本帮助并退出\n"
               "      --version          显示版本并退出\n"
               "      --board            打开白板 (与 F2 相同)；程序已在运行时交给它\n"
               "      --countdown        开始倒计时 (与 F9 相同)；程序已在运行时交给它\n"
               "                         (没有全局热键的桌面上，可把这两个命令设为桌面的快捷键)\n"
               "      --autostart on     登录桌面时自动启动本程序\n"
               "                         (写入 $XDG_CONFIG_HOME/autostart/kivo-whiteboard.desktop，\n"
               "                         默认即 ~/.config/autostart/kivo-whiteboard.desktop)\n"
               "      --autostart off    不再自动启动 (删除该文件)\n"
               "\n"
               "退出码: 0 成功，1 操作失败，2 参数错误。\n"
               "更多说明: man kivo-whiteboard\n")
        .arg(applicationTitle());
}

QString versionText() { return applicationTitle() + QLatin1Char(' ') + QStringLiteral(KIVO_VERSION) + QLatin1Char('\n'); }

QString usageErrorText(const QString& error) {
    return kProgram + QStringLiteral(": ") + error + QStringLiteral("\n请运行 “kivo-whiteboard --help” 查看用法。\n");
}

QString xdgConfigHome() {
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG says a relative value is to be ignored.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured)) return QDir::cleanPath(configured);
    // HOME is asked before Qt, and QDir::homePath only fills in when it is unset or empty.
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) home = QDir::homePath();
    return QDir::cleanPath(home + QStringLiteral("/.config"));
}

QString autostartEntryPath(const QString& configHome) {
    return configHome + QStringLiteral("/autostart/") + kProgram + QStringLiteral(".desktop");
}

// Applies two layers of escaping whose order matters: first the quoting of the Exec argument, then
// the escaping of the file's strings. A reader undoes them in reverse. For example /opt/a b/k$x
// becomes "/opt/a b/k\$x" in the first layer and "/opt/a b/k\\$x" in the second, quotes included.
QString desktopExecValue(const QString& programPath) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (const QChar c : programPath) quote = quote || reserved.contains(c);
    QString exec;
    if (quote) exec += QLatin1Char('"');
    for (const QChar c : programPath) {
        // These four characters are all in the reserved list, so a path that holds one is already
        // being quoted. A percent sign is not in it: /opt/50%/k stays unquoted and only has the
        // sign doubled.
        if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')))
            exec += QLatin1Char('\\');
        exec += c;
        if (c == QLatin1Char('%')) exec += c;  // a field code otherwise
    }
    if (quote) exec += QLatin1Char('"');
    // Then escaped as any string value of the file.
    QString value;
    for (const QChar c : exec) {
        if (c == QLatin1Char('\\')) value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n')) value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t')) value += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r')) value += QStringLiteral("\\r");
        else value += c;
    }
    return value;
}

QString autostartEntryText(const QString& programPath) {
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Kivo Whiteboard\n"
               "Name[zh_CN]=Kivo电子白板\n"
               "Comment=Rests as a red strip at the left screen edge, ready to draw over the screen\n"
               "Comment[zh_CN]=登录后在屏幕左侧显示红线，随时在屏幕上标注\n"
               "Exec=%1\n"
               "Icon=kivo-whiteboard\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(desktopExecValue(programPath));
}

// Repeating a call does no harm: switching on rewrites the entry with the current program path,
// and switching off what is already off counts as success. The messages carry no closing newline;
// runOption adds it.
OptionOutcome setAutostart(bool on, const QString& configHome, const QString& programPath) {
    const QString path = autostartEntryPath(configHome);
    if (on) {
        const QString folder = QFileInfo(path).path();
        if (!QDir().mkpath(folder))
            return {1, QStringLiteral("无法创建文件夹 %1，自动启动未开启。").arg(folder)};
        QSaveFile file(path);
        const QByteArray text = autostartEntryText(programPath).toUtf8();
        // The steps run in this order and stop at the first failure. An entry already there is
        // replaced only by commit, so a failed write leaves it as it was. The length is compared
        // in UTF-8 bytes, as write counts them.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            return {1, QStringLiteral("无法写入 %1，自动启动未开启。").arg(path)};
        // Both values go into one arg call, which fills the places in a single pass; with chained
        // calls, a "%2" inside the program's path would be replaced too.
        return {0, QStringLiteral("已开启自动启动: 登录桌面时将启动 %1 (%2)。").arg(programPath, path)};
    }
    const QFileInfo entry(path);
    // exists follows links and is false for one whose target is gone, so isSymLink is asked too;
    // otherwise a dangling link would be reported as no entry and stay.
    if (!entry.exists() && !entry.isSymLink())
        return {0, QStringLiteral("自动启动本来就没有开启 (没有 %1)。").arg(path)};
    if (entry.isDir() || !QFile::remove(path))
        return {1, QStringLiteral("无法删除 %1，自动启动仍然开启。").arg(path)};
    return {0, QStringLiteral("已关闭自动启动 (已删除 %1)。").arg(path)};
}

// Exit codes follow the help text: 0 for success, 1 for a failed operation, 2 for wrong arguments.
// Run falls out of the switch to an empty message and 0, but answerCommandLine returns before
// passing it here.
OptionOutcome runOption(const CommandLine& commandLine, const QString& programPath) {
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        return {0, helpText()};
    case CommandLine::Action::Version:
        return {0, versionText()};
    case CommandLine::Action::AutostartOn:
    case CommandLine::Action::AutostartOff: {
#ifdef _WIN32
        Q_UNUSED(programPath);
        return {1, QStringLiteral("Windows 版不支持 --autostart 选项。\n")};
#else
        OptionOutcome outcome = setAutostart(commandLine.action == CommandLine::Action::AutostartOn, xdgConfigHome(), programPath);
        outcome.message += QLatin1Char('\n');
        return outcome;
#endif
    }
    case CommandLine::Action::Invalid:
        return {2, usageErrorText(commandLine.error)};
    case CommandLine::Action::Run:
        break;
    }
    return {0, QString()};
}

// An empty result means start the program. The request is written only in that case, so for any
// other action the caller's variable keeps its value.
std::optional<int> answerCommandLine(int argc, char** argv, CommandLine::Request* request) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine commandLine = parseCommandLine(arguments);
    if (commandLine.action == CommandLine::Action::Run) {
        if (request) *request = commandLine.request;
        return std::nullopt;
    }
    QString program;
#ifndef _WIN32
    // The file this process runs, as autostart must name it; argv[0] may be relative or a link.
    program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    // Used when the link gives nothing, as without /proc. A relative argv[0] is resolved against
    // the current folder, so this must run before anything changes that folder.
    if (program.isEmpty() && argc > 0) program = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath();
#endif
    const OptionOutcome outcome = runOption(commandLine, program);
    std::FILE* to = outcome.exitCode == 0 ? stdout : stderr;
    std::fputs(outcome.message.toUtf8().constData(), to);
    std::fflush(to);
    return outcome.exitCode;
}

}  // namespace kivo
