/*
 * Checks how an argument list becomes one action, how an action becomes a message and an exit
 * code, and how the desktop entry that starts the program at login is written and removed.
 * parseCommandLine() gives the action, request and error, and runOption() turns that result into
 * an OptionOutcome. The Autostart cases call setAutostart() directly, with a temporary folder in
 * place of the config folder. The last case changes the environment of the whole test process and
 * puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/CommandLine.h"

using namespace kivo;
using Action = CommandLine::Action;
using Request = CommandLine::Request;

TEST(CommandLine, EachArgumentListMeansOneAction) {
    // The list is judged as a whole: two options that are valid alone are invalid together, and
    // even an empty extra argument spoils --version. Values are matched exactly, so ON is refused
    // where on is taken. The options -session and -display take a value, and -session without one
    // is invalid.
    const struct {
        QStringList arguments;
        Action action;
        // Rows that leave this out also check that no request is made.
        Request request = Request::None;
    } cases[] = {
        {{}, Action::Run},
        {{"--help"}, Action::Help},
        {{"-h"}, Action::Help},
        {{"--version"}, Action::Version},
        {{"--board"}, Action::Run, Request::Board},
        {{"--countdown"}, Action::Run, Request::Countdown},
        {{"--board", "--countdown"}, Action::Invalid},
        {{"--countdown", "60"}, Action::Invalid},
        {{"-board"}, Action::Invalid},
        {{"--autostart", "on"}, Action::AutostartOn},
        {{"--autostart", "off"}, Action::AutostartOff},
        {{"--autostart=on"}, Action::AutostartOn},
        {{"--autostart=off"}, Action::AutostartOff},
        {{"--autostart"}, Action::Invalid},
        {{"--autostart", "yes"}, Action::Invalid},
        {{"--autostart="}, Action::Invalid},
        {{"--autostart", "ON"}, Action::Invalid},
        {{"--autostart", "on", "off"}, Action::Invalid},
        {{"--help", "--version"}, Action::Invalid},
        {{"--helps"}, Action::Invalid},
        {{"-x"}, Action::Invalid},
        {{"board.wbf"}, Action::Invalid},
        {{"--version", ""}, Action::Invalid},
        {{"-session", "1234abcd"}, Action::Run},  // a session manager's restore
        {{"-display", ":1", "-reverse"}, Action::Run},
        {{"-platform=xcb"}, Action::Run},
        {{"-session"}, Action::Invalid},
        {{"-session", "1", "--help"}, Action::Invalid},
    };
    for (const auto& c : cases) {
        const CommandLine parsed = parseCommandLine(c.arguments);
        EXPECT_EQ(parsed.action, c.action) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.request, c.request) << c.arguments.join(' ').toStdString();
        // An error text is present exactly when the action is Invalid.
        EXPECT_EQ(parsed.error.isEmpty(), c.action != Action::Invalid) << c.arguments.join(' ').toStdString();
    }
}

TEST(CommandLine, AnswersAreChineseAndBadArgumentsExitWithTwo) {
    const OptionOutcome help = runOption(parseCommandLine({"--help"}), {});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--help", "--version", "--board", "--countdown", "--autostart on", "--autostart off", "用法"})
        EXPECT_TRUE(help.message.contains(QString::fromUtf8(option))) << option;

    const OptionOutcome version = runOption(parseCommandLine({"--version"}), {});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.message, QStringLiteral("Kivo电子白板 %1\n").arg(QStringLiteral(KIVO_VERSION)));

    const OptionOutcome bad = runOption(parseCommandLine({"--autostart", "maybe"}), {});
    // Bad arguments give 2, which keeps them apart from the 1 that a failed autostart change gives
    // in the cases below.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.message.contains(QStringLiteral("“maybe”"))) << bad.message.toStdString();
    EXPECT_TRUE(bad.message.contains(QStringLiteral("--help")));
    // The closing newline keeps a shell prompt from following on the same line.
    EXPECT_TRUE(bad.message.endsWith(QLatin1Char('\n')));
}

TEST(CommandLine, ExecValuesQuoteReservedCharactersAndEscapeAsAString) {
    // Escaping happens in two rounds. Inside the quotes a dollar sign, a double quote or a
    // backslash gets a backslash before it, and then each backslash is doubled because the value
    // is stored as a string. One backslash in the path thus ends up as four. A space or an
    // apostrophe only calls for the quotes, and a percent sign is doubled without them.
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/kivo-whiteboard", "/usr/bin/kivo-whiteboard"},
        {"/opt/白板/kivo-whiteboard", "/opt/白板/kivo-whiteboard"},
        {"/home/a b/kivo", "\"/home/a b/kivo\""},
        {"/x/$HOME/k", "\"/x/\\\\$HOME/k\""},          // \$ in the quotes, its \ escaped again
        {"/x/a\"b", "\"/x/a\\\\\"b\""},                 // \" likewise
        {"/x/back\\slash", "\"/x/back\\\\\\\\slash\""},  // \\ in the quotes, each \ escaped again
        {"/x/100%/k", "/x/100%%/k"},                    // not a field code
        {"/x/it's", "\"/x/it's\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktopExecValue(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
}

// Gives each case a config folder of its own that is removed with the fixture, so the autostart
// entry of the account running the tests is not touched.
class Autostart : public ::testing::Test {
protected:
    QTemporaryDir config_;
    QString entry() const { return autostartEntryPath(config_.path()); }
    QString read() const {
        QFile file(entry());
        // A missing or unreadable entry reads as an empty string, so the text checks fail in that
        // case.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

TEST_F(Autostart, OnWritesTheEntryOnAgainRewritesItOffRemovesIt) {
    ASSERT_TRUE(config_.isValid());
    EXPECT_EQ(entry(), config_.path() + "/autostart/kivo-whiteboard.desktop");

    OptionOutcome outcome = setAutostart(true, config_.path(), "/old/place/kivo-whiteboard");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.message.contains(entry()));
    const QString text = read();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    // Whole lines are compared after splitting, so a line with extra quotes or trailing text would
    // not pass as a match.
    for (const char* line : {"Type=Application", "Name[zh_CN]=Kivo电子白板", "Exec=/old/place/kivo-whiteboard"})
        EXPECT_TRUE(text.split('\n').contains(QString::fromUtf8(line))) << line;

    // Again from a program moved elsewhere: the entry follows it.
    outcome = setAutostart(true, config_.path(), "/new place/kivo-whiteboard");
    EXPECT_EQ(outcome.exitCode, 0);
    // The space in the new path calls for quotes, which the first path did not need.
    EXPECT_TRUE(read().split('\n').contains("Exec=\"/new place/kivo-whiteboard\""));
    // Hidden files are counted too, so neither a second entry nor a leftover temporary file would
    // go unnoticed.
    EXPECT_EQ(QDir(config_.path() + "/autostart").entryList(QDir::Files | QDir::Hidden).size(), 1);

    // Switching off needs no program path, since the entry is found from the config folder alone.
    outcome = setAutostart(false, config_.path(), {});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(entry()));
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("已关闭")));

    // Off when nothing is there: nothing to do, and no error.
    outcome = setAutostart(false, config_.path(), {});
    EXPECT_EQ(outcome.exitCode, 0);
    // Both ways of switching off exit with 0, so the message is what tells a removal from having
    // nothing to remove.
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("本来就没有")));
}

TEST_F(Autostart, AFolderThatCannotBeWrittenIsAnErrorAndLeavesNoEntry) {
    // A file where the autostart folder belongs: no permission bits involved, so the case
    // holds for any user, root included.
    QFile blocker(config_.path() + "/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const OptionOutcome outcome = setAutostart(true, config_.path(), "/usr/bin/kivo-whiteboard");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("未开启"))) << outcome.message.toStdString();
    // The file in the way must survive: a failed attempt may not clear it to make room.
    EXPECT_TRUE(QFileInfo(config_.path() + "/autostart").isFile());
}

TEST_F(Autostart, AnEntryThatCannotBeRemovedIsAnError) {
    // mkpath() makes a directory with the entry's full name, which cannot be removed as a file.
    // The case therefore needs no permission change either.
    ASSERT_TRUE(QDir().mkpath(entry()));  // a folder by the entry's name
    const OptionOutcome outcome = setAutostart(false, config_.path(), {});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(QFileInfo(entry()).isDir());
}

#ifndef _WIN32
TEST(CommandLine, TheConfigFolderIsXdgConfigHomeWhenAbsoluteElseHomesConfig) {
    // Both variables are saved first, because later tests in the same process read the same
    // environment.
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", "/home/presenter");
    qputenv("XDG_CONFIG_HOME", "/tmp/cfg/");
    // The trailing slash is dropped, so paths built by adding "/autostart" have no double slash.
    EXPECT_EQ(xdgConfigHome(), "/tmp/cfg");
    // A relative value is passed over as if the variable were not set, and the folder comes from
    // HOME instead.
    qputenv("XDG_CONFIG_HOME", "relative/cfg");
    EXPECT_EQ(xdgConfigHome(), "/home/presenter/.config");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(xdgConfigHome(), "/home/presenter/.config");
    qputenv("HOME", savedHome);
    // qgetenv() returns a null array for a variable that is not set, as opposed to an empty one.
    // Writing it back would leave the variable set but empty, so it is removed instead.
    if (savedXdg.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", savedXdg);
}
#endif
