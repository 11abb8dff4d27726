// The lock that makes a copy the one running copy on a display, where its folders fail.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "platform/x11/SingleInstance.h"

using namespace kivo::x11;

namespace {

// Sets an environment variable for the test's length.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() { had_ ? qputenv(name_, old_) : qunsetenv(name_); }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

}  // namespace

TEST(SingleInstanceLock, ASecondClaimLosesWhereverTheLockCanBeMade) {
    const struct {
        const char* name;
        bool runtimeUsable, tmpUsable;
        bool secondWins;  // only when no lock can be made anywhere
    } cases[] = {
        {"the runtime folder", true, true, false},
        {"a runtime folder where the lock cannot be made: the temporary folder", false, true, false},
        {"nowhere: granted, the window probe guards", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir runtime, tmp;
        const ScopedEnv r("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        const ScopedEnv t("TMPDIR", tmp.path().toLocal8Bit());
        const std::vector<std::string> paths = SingleInstance::lockPaths(":7");
        ASSERT_EQ(paths.size(), 2u);
        // A folder where the lock file should be: its open fails, as on a read-only folder
        // (which root, running these tests, could still write).
        for (const auto& [usable, path] : {std::pair{c.runtimeUsable, paths[0]}, std::pair{c.tmpUsable, paths[1]}})
            ASSERT_TRUE(usable || QDir().mkpath(QString::fromStdString(path)));
        SingleInstance first(":7"), second(":7.0");
        EXPECT_TRUE(first.claim());
        EXPECT_EQ(second.claim(), c.secondWins);
    }
}
