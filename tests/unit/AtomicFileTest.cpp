#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryDir>
#include <cerrno>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/AtomicFile.h"
#include "support/Files.h"

using namespace kivo;
using kivo::test::entries;
using kivo::test::readAll;
using kivo::test::writeAll;

namespace {

AtomicWriteResult writeText(const QString& path, const QByteArray& text, const LeftoverCheck& isLeftover = {}) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.constData());
    return isLeftover ? writeFileAtomically(path, bytes, text.size(), isLeftover)
                      : writeFileAtomically(path, bytes, text.size());
}

}  // namespace

// Through an unnamed temporary file and through a named one, as on vfat: a new file, then the
// same file replaced by a shorter one, which keeps the permissions the old one had.
TEST(AtomicFile, WritesANewFileAndReplacesAnOldOneKeepingItsPermissions) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("第一课.png"));
        setUnnamedTemporaryFiles(unnamed);
        const AtomicWriteResult first = writeText(path, "the first picture, the longer one");
        const QFileDevice::Permissions chosen = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        const bool chmodded = QFile::setPermissions(path, chosen);
        const AtomicWriteResult second = writeText(path, "the second");
        setUnnamedTemporaryFiles(true);
        EXPECT_TRUE(first.ok()) << first.systemError;
        ASSERT_TRUE(second.ok()) << second.systemError;
        EXPECT_EQ(readAll(path), "the second");
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("第一课.png")}) << "no temporary file left";
#ifndef _WIN32
        ASSERT_TRUE(chmodded);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
#else
        (void)chmodded;
#endif
    }
}

TEST(AtomicFile, AFailedWriteGivesTheErrnoAndLeavesNothingBehind) {
    QTemporaryDir dir;
    const QString folderAtTheName = dir.filePath(QStringLiteral("lesson.pdf"));
    ASSERT_TRUE(QDir().mkpath(folderAtTheName + QStringLiteral("/inside")));
    struct Case {
        const char* what;
        QString path;
        int error;
    };
    const std::vector<Case> cases = {
        {"a folder at the name", folderAtTheName, EISDIR},
#ifndef _WIN32
        {"no such folder", dir.filePath(QStringLiteral("missing/lesson.pdf")), ENOENT},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AtomicWriteResult r = writeText(c.path, "a page");
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.readOnly);
        EXPECT_EQ(r.systemError, c.error);
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("lesson.pdf")});
        EXPECT_EQ(entries(folderAtTheName), QStringList{QStringLiteral("inside")});
    }
}

#ifndef _WIN32  // Linux only
// A file named as a leftover of this target goes only when the write went through and the
// caller's check, shown the file from its start, knows its content; without a check (pictures)
// nothing is removed.
TEST(AtomicFile, ALeftoverGoesOnlyWhenTheWriteWentThroughAndTheCheckKnowsIt) {
    const LeftoverCheck knowsIt = [](QIODevice& file) { return file.size() == 7 && file.readAll() == "partial"; };
    const LeftoverCheck knowsNothing = [](QIODevice&) { return false; };
    struct Case {
        const char* what;
        LeftoverCheck check;
        bool writeFails;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"no check", {}, false, false},
        {"a check that knows it", knowsIt, false, true},
        {"a check that does not", knowsNothing, false, false},
        {"a write that fails", knowsIt, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("board.wbf"));
        const QString leftover = dir.filePath(QStringLiteral(".board.wbf.kivo-AbCdEf.tmp"));
        ASSERT_TRUE(isLeftoverOfSave(".board.wbf.kivo-AbCdEf.tmp", "board.wbf"));
        ASSERT_TRUE(c.writeFails ? QDir().mkpath(path) : writeAll(path, "old"));
        ASSERT_TRUE(writeAll(leftover, "partial"));
        EXPECT_EQ(writeText(path, "new", c.check).ok(), !c.writeFails);
        EXPECT_EQ(QFile::exists(leftover), !c.removed);
        if (!c.writeFails) {
            EXPECT_EQ(readAll(path), "new");
        }
    }
}

// A name near the file system's longest still saves where a named temporary file is needed:
// the temporary name keeps as much of it as fits, cut between characters, and its leftovers
// are still known.
TEST(AtomicFile, ALongNameSavesThroughANamedTemporaryFile) {
    QTemporaryDir dir;
    const QString name = QString(80, QChar(0x8BFE)) + QStringLiteral(".wbf");  // 244 bytes
    const QString path = dir.filePath(name);
    const QString leftover = dir.filePath(u'.' + QString(79, QChar(0x8BFE)) + QStringLiteral(".kivo-AbCdEf.tmp"));
    ASSERT_TRUE(writeAll(leftover, "partial"));
    ASSERT_TRUE(isLeftoverOfSave(QFile::encodeName(QFileInfo(leftover).fileName()), QFile::encodeName(name)));
    setUnnamedTemporaryFiles(false);
    const AtomicWriteResult r = writeText(path, "new", [](QIODevice& file) { return file.readAll() == "partial"; });
    setUnnamedTemporaryFiles(true);
    ASSERT_TRUE(r.ok()) << r.systemError;
    EXPECT_EQ(entries(dir.path()), QStringList{name});
    EXPECT_EQ(readAll(path), "new");
}
#endif  // Linux only
