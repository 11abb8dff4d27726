// The pages kept against a crash: what comes back, what a write touches, and a copy that stays
// whole whenever the writer is killed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "board/BoardController.h"
#include "board/Recovery.h"
#include "support/FakePlatform.h"
#include "support/Pictures.h"
#include "support/QuietBoardView.h"
#include "support/ScriptedPrompts.h"

using namespace kivo;
using namespace kivo::test;

namespace {

// QImage's comparison also looks at the pixel format, so pages read back are brought to one format
// before they are compared.
QImage rgb(const QImage& page) { return page.convertToFormat(QImage::Format_RGB32); }

// Lists the page files only, without the index, sorted by name so that first() is the same on each
// call.
QStringList pageFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("page-*")}, QDir::Files, QDir::Name);
}

}  // namespace

TEST(Recovery, EveryPageComesBackWithItsSizeAndTheShownOne) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    const QImage first = inkedPage({320, 200}, 1), small = inkedPage({90, 60}, 2), shown = inkedPage({320, 200}, 3);
    RecoveryFolder writer(folder);
    // The folder itself has not been made yet; that counts as no recovery and not as an error.
    EXPECT_FALSE(writer.exists());
    // Page 2 stored empty; page 3 shown, its slot out of date.
    KeptPages kept{{StoredPage::fromImage(first), StoredPage(), StoredPage::fromImage(small)}, 2, shown};
    // The shown page is given twice: an old picture in its slot and the current one in
    // shownPicture. The current one must win. write also changes its argument, so kept cannot be
    // reused for a second write.
    ASSERT_TRUE(writer.write(kept));
    EXPECT_TRUE(kept.shownPicture.isNull()) << "the board's picture is let go";

    // A second object on the same folder knows only what is on disk, as a new run of the program
    // would.
    RecoveryFolder reader(folder);
    ASSERT_TRUE(reader.exists());
    const auto back = reader.read();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->pages.size(), 3u);
    EXPECT_EQ(back->shown, 2);
    EXPECT_EQ(rgb(back->pages[0].toImage()), first);
    // An empty page keeps its place in the list, so the pages after it do not move up.
    EXPECT_TRUE(back->pages[1].isEmpty());
    // The slot held the 90 x 60 picture; getting the 320 x 200 one back proves that shownPicture
    // was written in its place.
    EXPECT_EQ(rgb(back->pages[2].toImage()), shown);
    // Each page is a board file of its own, which the program itself opens.
    PageList one;
    ASSERT_TRUE(LoadBoardFile(folder + u'/' + pageFiles(folder).first(), one, nullptr).ok());
    EXPECT_EQ(one.size(), 1u);

    reader.remove();
    EXPECT_FALSE(reader.exists());
    EXPECT_TRUE(pageFiles(folder).isEmpty());
}

TEST(Recovery, AWriteTouchesOnlyThePagesThatChanged) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    RecoveryFolder writer(folder);
    // a and b are stored once and handed to several writes, which lets the writer recognise them
    // as unchanged.
    const StoredPage a = StoredPage::fromImage(inkedPage({200, 100}, 1));
    const StoredPage b = StoredPage::fromImage(inkedPage({200, 100}, 2));
    QImage shown = inkedPage({200, 100}, 3);
    StoredPage third;
    KeptPages kept{{a, b, StoredPage()}, 2, shown};
    ASSERT_TRUE(writer.write(kept));
    const QStringList before = pageFiles(folder);
    // Three files although the third slot is empty: that page is the shown one, and its picture is
    // written.
    ASSERT_EQ(before.size(), 3);

    struct Case {
        const char* name;
        // Called inside the loop and not while the table is built, because the cases build on each
        // other: the second changes shown, the third stores it in third, and the fourth uses
        // third.
        std::function<KeptPages()> next;
        int rewritten;  // files of the new write that were not there before
    };
    const Case cases[] = {
        {"nothing changed",
         [&] {
             return KeptPages{{a, b, StoredPage()}, 2, shown};
         },
         0},
        {"the shown page drawn on",
         [&] {
             shown.setPixel(5, 5, qRgb(0, 0, 255));  // a new key: the pixels changed
             return KeptPages{{a, b, StoredPage()}, 2, shown};
         },
         1},
        {"moved to page 1, page 3 stored",
         [&] {
             // The pixels are the ones already on disk from the case before, but they now arrive
             // as a stored page and not as the shown picture, so one file is still written.
             third = StoredPage::fromImage(shown);
             return KeptPages{{a, b, third}, 0, {}};
         },
         1},
        {"page 2 cleared",
         [&] {
             // An empty page needs no file, so nothing new appears and the file of b goes away.
             return KeptPages{{a, StoredPage(), third}, 0, {}};
         },
         0},
    };
    QStringList last = before;
    // The order of the cases matters, as each write is compared with the files left by the one
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new KeptPages for each write, since write lets the shown picture go.
        KeptPages k = c.next();
        ASSERT_TRUE(writer.write(k));
        const QStringList now = pageFiles(folder);
        int fresh = 0;
        // Files are compared by name, so this relies on a changed page being written under a name
        // that was not there before.
        for (const QString& f : now) fresh += !last.contains(f);
        EXPECT_EQ(fresh, c.rewritten);
        last = now;
    }
    // Only what the index names is left.
    EXPECT_EQ(last.size(), 2);
    const auto back = RecoveryFolder(folder).read();
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->pages[1].isEmpty());
    EXPECT_EQ(rgb(back->pages[2].toImage()), shown);
}

TEST(Recovery, AnUnreadableIndexOrPageIsNoRecovery) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    RecoveryFolder writer(folder);
    KeptPages kept{{StoredPage::fromImage(inkedPage({100, 100}, 1))}, 0, {}};
    ASSERT_TRUE(writer.write(kept));
    // Only the first case uses this path, before anything has been written again, so it still
    // names the current page file.
    const QString page = folder + u'/' + pageFiles(folder).first();
    // Each case replaces one file with bytes that must make the whole recovery unreadable. The
    // index may name only files in its own folder, and its shown page counts from 0, so "shown 1"
    // with a single page is one too far.
    const struct {
        const char* name;
        QString file;
        QByteArray bytes;
    } cases[] = {
        {"a page cut short", page, QByteArray("\x10\0\0\0\x78\xDA", 6)},
        {"a foreign index", folder + QStringLiteral("/index"), "something else\n"},
        {"an index naming a file elsewhere", folder + QStringLiteral("/index"), "kivo-recovery 1\nshown 0\n../x.wbf\n"},
        {"a shown page past the end", folder + QStringLiteral("/index"), "kivo-recovery 1\nshown 1\nempty\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(c.file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        // No partial result: one bad file is enough for read to return nothing.
        EXPECT_FALSE(RecoveryFolder(folder).read());
        KeptPages again{{StoredPage::fromImage(inkedPage({100, 100}, 1))}, 0, {}};
        // Writing over the damaged folder must work, and it also gives the next case a whole
        // recovery to damage.
        ASSERT_TRUE(RecoveryFolder(folder).write(again));
    }
}

// The child of the test below: writes two different boards in turn until it is killed,
// saying when the first is on disk. Small pages: the time goes to the file operations, where
// the kills should land.
TEST(Recovery, KilledWriter) {
    // The variable carries the folder and also tells a child process from an ordinary run, where
    // this endless test must be skipped.
    const QByteArray folder = qgetenv("KIVO_RECOVERY_CHILD");
    if (folder.isEmpty()) GTEST_SKIP() << "run by RecoveryStaysWholeWhenItsWriterIsKilled";
    RecoveryFolder writer(QString::fromLocal8Bit(folder));
    const QImage a = inkedPage({24, 16}, 1, 3, 4), b = inkedPage({24, 16}, 2, 3, 4);
    for (int round = 0;; ++round) {
        // Even rounds store b on page 1 and show a on page 2; odd rounds swap them. Both pages
        // therefore change with each write, and a mix of two writes would give the same picture
        // twice.
        const QImage& shown = round % 2 ? b : a;
        KeptPages kept{{StoredPage::fromImage(round % 2 ? a : b), StoredPage()}, 1, shown.copy()};
        ASSERT_TRUE(writer.write(kept));
        if (round == 0) {
            std::puts("written");
            // Output to a pipe is buffered, so without the flush the parent would wait for a word
            // that never reaches it.
            std::fflush(stdout);
        }
    }
}

TEST(Recovery, StaysWholeWhenItsWriterIsKilled) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    const QImage a = inkedPage({24, 16}, 1, 3, 4), b = inkedPage({24, 16}, 2, 3, 4);
    // A fixed seed gives the same list of delays on each run, though the instant that a kill hits
    // still depends on the machine.
    QRandomGenerator random(11);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The folder is the same in all rounds, so each child starts on whatever the killed one
        // before it left behind.
        env.insert(QStringLiteral("KIVO_RECOVERY_CHILD"), folder);
        child.setProcessEnvironment(env);
        // The child is this same test program, limited to the writer test.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=Recovery.KilledWriter")});
        ASSERT_TRUE(child.waitForStarted());
        while (!child.readAllStandardOutput().contains("written")) ASSERT_TRUE(child.waitForReadyRead(20000));
        // Killed at some instant of the writes that follow.
        child.waitForFinished(int(random.bounded(5, 150)));
        // The wait above serves only as a delay: the child never ends by itself, so the wait runs
        // out after 5 to 149 ms.
        child.kill();  // SIGKILL; TerminateProcess on Windows
        // The child must be gone before the folder is read, or it could still be writing.
        child.waitForFinished();
        const auto back = RecoveryFolder(folder).read();
        ASSERT_TRUE(back) << "the recovery is not whole";
        ASSERT_EQ(back->pages.size(), 2u);
        const QImage first = rgb(back->pages[0].toImage()), second = rgb(back->pages[1].toImage());
        EXPECT_TRUE((first == a && second == b) || (first == b && second == a)) << "pages of two writes mixed";
        // Two files belong to the whole write and up to two more to the one that was cut off.
        // Older leftovers must be gone, since the child completed at least one write before it was
        // killed.
        EXPECT_LE(pageFiles(folder).size(), 4) << "files of killed writes pile up";
    }
}

namespace {

// Plays several runs of the program on one state directory. The board is held by pointer so that a
// test can end a run with reset() and begin the next with start(), while the files on disk remain.
struct RecoveringController : ::testing::Test {
    QTemporaryDir state;
    FakePlatform platform;
    ScriptedPrompts prompts;
    QuietBoardView view;
    std::unique_ptr<BoardController> board;
    QString folder() const { return state.filePath(QStringLiteral("recovery")); }

    void start() {
        // Set before the controller is built, so that it has the directory from its first moment.
        platform.stateDirectory = state.path().toStdString();
        board = std::make_unique<BoardController>(QSize(200, 150), platform, prompts);
        board->setView(&view);
        board->setPenWidthText(QStringLiteral("4"));
        board->selectTool(ToolId::Pencil);
    }
    void stroke(int y) {
        board->mousePressed({QPoint(10, y), true});
        for (int x = 20; x <= 180; x += 20) board->mouseMoved({QPoint(x, y), true});
        board->mouseReleased({QPoint(180, y)});
    }
    // An image of its own, so later drawing or page changes do not alter what a test has
    // remembered.
    QImage shownPage() { return rgb(board->model().page()).copy(0, 0, 200, 150); }
};

}  // namespace

TEST_F(RecoveringController, ThePagesComeBackAfterARunThatDidNotEndNormally) {
    start();
    stroke(20);
    board->newPage();
    stroke(100);
    board->newPage();
    board->previousPage();  // page 2 of 3 shown
    const QImage second = shownPage();
    board->previousPage();
    const QImage first = shownPage();
    // Back to page 2, so that the shown page is neither the first nor the last and a lost page
    // number would be noticed.
    board->nextPage();
    board->keepForRecoveryNow();
    board.reset();  // the run ends without the question on the way out

    struct Case {
        const char* name;
        bool answer;
    };
    for (const Case c : {Case{"恢复", true}, Case{"不恢复", false}}) {
        SCOPED_TRACE(c.name);
        // The first case has taken up the recovery made above, so the second needs an interrupted
        // run of its own.
        if (!c.answer) {
            start();
            stroke(60);
            board->keepForRecoveryNow();
            board.reset();
        }
        prompts.asked.clear();
        prompts.yesAnswer = c.answer;
        start();
        board->offerRecovery();
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].kind, QStringLiteral("yes?"));
        EXPECT_EQ(prompts.asked[0].text, recoveryQuestion() + QStringLiteral("|恢复|不恢复"));
        if (c.answer) {
            EXPECT_EQ(board->pageLabel(), QStringLiteral("2/3"));
            EXPECT_EQ(shownPage(), second);
            board->previousPage();
            EXPECT_EQ(shownPage(), first);
            EXPECT_TRUE(board->hasUnsavedInk()) << "no board file holds these pages yet";
            // The pages come back without their undo history.
            EXPECT_FALSE(board->canUndo());
        } else {
            EXPECT_EQ(board->pageLabel(), QStringLiteral("1/1"));
            // After the refusal the new board has nothing unsaved, so once it has kept its state
            // no recovery may remain to be offered again.
            board->keepForRecoveryNow();
            EXPECT_FALSE(RecoveryFolder(folder()).exists());
        }
        board.reset();
    }
}

TEST_F(RecoveringController, NothingIsKeptOnceNothingIsUnsaved) {
    const struct {
        const char* name;
        // Each way of leaving nothing unsaved. It is given the board as an argument because each
        // case runs on a new one.
        std::function<void(BoardController&)> settle;
    } cases[] = {
        {"saved",
         [&](BoardController& b) {
             b.saveBoardFile(state.filePath(QStringLiteral("lesson.wbf")));
             // The save must be finished before the state is kept again, as only then is the ink
             // in a file.
             b.finishFileWork();
         }},
        {"let go on the way out",
         [&](BoardController& b) {
             prompts.saveChoice = Prompts::SaveChoice::DontSave;
             EXPECT_TRUE(b.readyToQuit());
         }},
        {"the page cleared", [&](BoardController& b) { b.clearPage(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        stroke(20);
        board->keepForRecoveryNow();
        // Makes sure there is a recovery to lose; without this the check after settling could pass
        // for no reason.
        ASSERT_TRUE(RecoveryFolder(folder()).exists());
        c.settle(*board);
        board->keepForRecoveryNow();
        EXPECT_FALSE(RecoveryFolder(folder()).exists());
        board.reset();
    }
    prompts.asked.clear();
    start();
    board->offerRecovery();
    EXPECT_TRUE(prompts.asked.empty()) << "nothing to offer";
}
