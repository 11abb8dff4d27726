/*
 * Checks a board of several pages: moving between them, saving, opening and exporting them, and
 * how undo and unsaved ink behave around these commands. Answers to the dialogs are set before a
 * command is clicked, and the questions and messages it raised are read from the recorded prompts
 * afterwards. The page on show enters the stored list only when it is left, stored or saved, so
 * the list can be one shorter than the count in the label. File commands finish later than their
 * click; most tests wait for them, while the tests of overlapping commands click the buttons
 * directly.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "board/BoardFile.h"
#include "support/AppFixture.h"
#include "support/Pictures.h"

using namespace kivo;
using namespace kivo::test;

namespace {

constexpr QRgb kDesktop = 0xFF336699u;  // the fake desktop's colour
constexpr int kSave = 21, kNext = 24, kNew = 25, kPrevious = 26, kOpen = 27, kUndo = 22;
constexpr int kRectangle = 4, kClear = 13;
constexpr QRgb kWhite = 0xFFFFFFFFu;

// Python reads a board file on its own: the number of pages, then the first page's width,
// height and bits per pixel, then its colour (rrggbb) at each "x,y" asked for.
QStringList readWithPython(const QString& board, const QStringList& points) {
    // Parses the format without the program's own loader, so an error shared by writer and reader
    // cannot hide. A little-endian length is followed by a zlib stream of records; each has a
    // 10-byte header ending in the picture's size, and size 0 means a page without a picture. BMP
    // rows run from the bottom up, padded to 4 bytes: in a 3840 x 2160 picture, (8, 8) is at
    // offset + (2160 - 1 - 8) * 11520 + 24, stored as blue, green, red.
    const QString script = QStringLiteral(
        "import struct, sys, zlib\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "(length,) = struct.unpack('<i', data[:4])\n"
        "area = zlib.decompress(data[4:])\n"
        "pos, pictures = 0, []\n"
        "while pos < length:\n"
        "    (size,) = struct.unpack('<i', area[pos + 6:pos + 10])\n"
        "    pos += 10\n"
        "    if size > 0:\n"
        "        pictures.append(area[pos:pos + size])\n"
        "        pos += size\n"
        "bmp = pictures[0]\n"
        "(offset,) = struct.unpack('<I', bmp[10:14])\n"
        "width, height = struct.unpack('<ii', bmp[18:26])\n"
        "(bits,) = struct.unpack('<H', bmp[28:30])\n"
        "out = [len(pictures), width, height, bits]\n"
        "stride = (width * 3 + 3) // 4 * 4\n"
        "for point in sys.argv[2:]:\n"
        "    x, y = map(int, point.split(','))\n"
        "    at = offset + (height - 1 - y) * stride + 3 * x\n"
        "    b, g, r = bmp[at:at + 3]\n"
        "    out.append('%02x%02x%02x' % (r, g, b))\n"
        "print(' '.join(map(str, out)))\n");
    const QByteArray out =
        runTool(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script, board} + points);
    // One entry per value: four numbers first, then one colour for each point, so the colour of
    // point i is entry 4 + i.
    return QString::fromLatin1(out).trimmed().split(u' ');
}

QString at(QPoint p) { return QStringLiteral("%1,%2").arg(p.x()).arg(p.y()); }

class Pages : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        board->ShowBoard();
    }
    // A file command's file is read or written before the click returns.
    void click(int button) {
        toolbar->button(button)->click();
        // Called after every button, including those that start no file work, so tests need not
        // tell the two kinds apart.
        board->controller().finishFileWork();
    }
    QString label() const { return toolbar->Label_page->text(); }
    BoardPages& pages() { return board->pages(); }
    // A pencil stroke committed to the page, as a drag draws it.
    void ink(QPoint a, QPoint b) { board->DrawShape(a, b, true, 0); }
    // What the board shows at p: the layers composed.
    QRgb shown(QPoint p) {
        QImage out(1, 1, QImage::Format_RGB32);
        composeLayers(board->model().layers(), QRect(p, QSize(1, 1)), out);
        return out.pixel(0, 0) | 0xFF000000u;
    }
    // Compares with the fake desktop behind the board. White on the page is see-through, so a
    // blank or cleared spot shows the desktop and does not count as ink.
    bool inked(QPoint p) { return shown(p) != kDesktop; }
    int asked(const QString& kind) const {
        int n = 0;
        for (const auto& a : prompts.asked) n += a.kind == kind;
        return n;
    }
    // Everything a failed command must leave as it was.
    struct Snapshot {
        // Images compare by content, so two snapshots are equal only if label, index, every stored
        // page and the page on show all match.
        QString label;
        int index;
        std::vector<QImage> stored;
        QImage page;
        bool pageShown;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    Snapshot snapshot() {
        // The copy is a deep one; a later stroke on the page cannot change a snapshot already
        // taken.
        Snapshot s{label(), pages().PageIndex(), {}, board->model().PageBitmap.copy(), board->model().pageShown()};
        for (const StoredPage& p : pages().pageList()) s.stored.push_back(p.toImage());
        return s;
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(Pages, AtStartPreviousAndNextDoNothing) {
    click(kPrevious);
    click(kNext);
    EXPECT_EQ(label(), QStringLiteral("1/1"));
    EXPECT_EQ(pages().PageIndex(), 0);
    // The only page is on show and has never been left, so nothing is stored, yet the label
    // already counts it.
    EXPECT_TRUE(pages().pageList().empty());
}

TEST_F(Pages, ANewPageFromStartStoresPageOneAndCountsItselfAtOnce) {
    ink({10, 10}, {60, 10});
    click(kNew);
    EXPECT_EQ(label(), QStringLiteral("2/2"));
    // Page 1 was stored when it was left. Page 2 is counted in the label but enters the list only
    // with the move back below.
    ASSERT_EQ(pages().pageList().size(), 1u);
    EXPECT_FALSE(inked({30, 10})) << "the new page is blank";
    click(kNext);
    EXPECT_EQ(label(), QStringLiteral("2/2")) << "no stored page follows";
    click(kPrevious);
    EXPECT_EQ(label(), QStringLiteral("1/2"));
    ASSERT_EQ(pages().pageList().size(), 2u);
    EXPECT_TRUE(pages().pageList()[1].isEmpty()) << "a page cleared and left without ink is stored empty";
    EXPECT_TRUE(inked({30, 10}));
}

TEST_F(Pages, InkStaysWithItsPage) {
    ink({10, 10}, {60, 10});
    click(kNew);
    ink({10, 200}, {60, 200});
    click(kPrevious);
    EXPECT_TRUE(inked({30, 10}));
    EXPECT_FALSE(inked({30, 200}));
    click(kNext);
    EXPECT_EQ(label(), QStringLiteral("2/2"));
    EXPECT_FALSE(inked({30, 10}));
    EXPECT_TRUE(inked({30, 200}));
    click(kNext);
    EXPECT_EQ(label(), QStringLiteral("2/2")) << "next on the last stored page does nothing";
    EXPECT_TRUE(inked({30, 200}));
}

TEST_F(Pages, NewPageGoesToTheEndWhicheverPageIsShown) {
    click(kNew);
    click(kNew);
    EXPECT_EQ(label(), QStringLiteral("3/3"));
    EXPECT_TRUE(pages().pageList()[1].isEmpty()) << "new page twice without drawing";
    click(kPrevious);
    click(kPrevious);
    ASSERT_EQ(label(), QStringLiteral("1/3"));
    ASSERT_EQ(pages().pageList().size(), 3u);
    // Pressed on page 1 of 3. The new page becomes number 4 and is not inserted after page 1; the
    // list stays at three until the new page is stored.
    click(kNew);
    EXPECT_EQ(label(), QStringLiteral("4/4"));
    EXPECT_EQ(pages().pageList().size(), 3u);
    board->StorePage();
    EXPECT_EQ(label(), QStringLiteral("4/4")) << "storing alone never changes the label";
    EXPECT_EQ(pages().pageList().size(), 4u);
}

TEST_F(Pages, UndoDoesNotCrossAPageMove) {
    click(4);  // rectangle: a committed shape saves the page for undo
    board->DrawShape({10, 10}, {50, 50}, true, 0);
    ASSERT_TRUE(toolbar->button(kUndo)->isEnabled());
    click(kNew);
    EXPECT_FALSE(toolbar->button(kUndo)->isEnabled());
    // Calls the handler itself, since clicking a disabled button does nothing and would prove
    // nothing about undo. The probe (10, 30) lies on the left side of page 1's rectangle.
    toolbar->ToolButton22Click();
    EXPECT_FALSE(inked({10, 30})) << "page 1's ink never comes onto page 2";
}

TEST_F(Pages, SaveAndOpenThroughTheDialogs) {
    ink({10, 10}, {60, 10});
    click(kNew);
    ink({10, 200}, {60, 200});
    const QString path = dir.filePath(QStringLiteral("第一课.wbf"));
    prompts.saveAnswer = path;
    click(kSave);
    ASSERT_EQ(prompts.saveFilters,
              std::vector<QString>{QStringLiteral("白板文件(*.wbf)|*.wbf|PDF 文档(*.pdf)|*.pdf|PNG 图片(*.png)|*.png")});
    EXPECT_EQ(prompts.saveExtensions, std::vector<QString>{QStringLiteral("wbf")});
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(label(), QStringLiteral("2/2"));
    EXPECT_EQ(asked(QStringLiteral("message")), 0);

    // Two more pages bring the count to four, so the "1/2" after opening can only come from the
    // file.
    click(kNew);
    click(kNew);
    prompts.fileAnswer = dir.filePath(QStringLiteral("第一课"));  // typed without the extension
    click(kOpen);
    EXPECT_EQ(prompts.fileFilters.back(), QStringLiteral("白板文件(*.wbf)|*.wbf"));
    EXPECT_EQ(label(), QStringLiteral("1/2"));
    EXPECT_TRUE(inked({30, 10}));
    EXPECT_FALSE(inked({30, 200}));
    click(kNext);
    EXPECT_TRUE(inked({30, 200}));
    EXPECT_FALSE(toolbar->button(kUndo)->isEnabled());
    EXPECT_FALSE(board->ProgressBar1->isVisible());
}

// 保存白板 with another type: the lesson exported, every page (a page never drawn on is white),
// and the ink still unsaved, since no board file has it.
TEST_F(Pages, SavedAsPdfOrPicturesTheLessonIsExportedAndStaysUnsaved) {
    // Page 1 and page 3 get ink at different heights, while page 2 is left without any, which is
    // the case where an export has no stored picture to use.
    ink({10, 10}, {60, 10});
    click(kNew);
    click(kNew);
    ink({10, 200}, {60, 200});
    prompts.saveAnswer = dir.filePath(QStringLiteral("第一课.pdf"));
    click(kSave);
    QFile pdf(*prompts.saveAnswer);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray document = pdf.readAll();
    EXPECT_TRUE(document.startsWith("%PDF-"));
    // The page tree of a PDF holds its number of pages, so the empty page 2 must be counted too.
    EXPECT_TRUE(document.contains("/Count 3"));
    EXPECT_TRUE(board->controller().hasUnsavedInk());

    prompts.saveAnswer = dir.filePath(QStringLiteral("第一课.png"));
    click(kSave);
    // One picture per page, with the page number added to the chosen name. The background is
    // compared with white, not with the desktop colour that the board shows behind the ink.
    const QImage first(dir.filePath(QStringLiteral("第一课-01.png")));
    const QImage blank(dir.filePath(QStringLiteral("第一课-02.png")));
    const QImage third(dir.filePath(QStringLiteral("第一课-03.png")));
    ASSERT_EQ(first.size(), board->model().size());
    EXPECT_NE(first.pixel(30, 10), qRgb(255, 255, 255));
    ASSERT_EQ(blank.size(), board->model().size());
    EXPECT_EQ(blank.pixel(30, 10), qRgb(255, 255, 255));
    EXPECT_NE(third.pixel(30, 200), qRgb(255, 255, 255));
    EXPECT_EQ(label(), QStringLiteral("3/3"));
    EXPECT_EQ(asked(QStringLiteral("message")), 0);

    prompts.saveAnswer = dir.filePath(QStringLiteral("no-such-folder/第一课.pdf"));
    click(kSave);
    // The count covers the whole test, so this also says that the two exports above raised no
    // message.
    ASSERT_EQ(asked(QStringLiteral("message")), 1);
    EXPECT_TRUE(prompts.asked.back().text.startsWith(QStringLiteral("无法导出到 ")));
    EXPECT_FALSE(board->ProgressBar1->isVisible());
}

TEST_F(Pages, ASmallerPageFromAFileShowsTopLeftSeeThroughAndTakesInk) {
    prompts.fileAnswer = QStringLiteral(KIVO_FIXTURES "/other-tools.wbf");
    click(kOpen);
    ASSERT_EQ(label(), QStringLiteral("1/3"));
    click(kNext);  // 640 x 480, with a palette
    const QImage picture = pages().pageList()[1].toImage();
    ASSERT_EQ(picture.size(), QSize(640, 480));
    EXPECT_EQ(shown({10, 10}), picture.pixel(10, 10)) << "the yellow band at the top-left";
    EXPECT_NE(picture.pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_EQ(picture.pixel(600, 200), qRgb(255, 255, 255));
    EXPECT_EQ(shown({600, 200}), kDesktop) << "white in the picture is see-through";
    EXPECT_EQ(shown({700, 500}), kDesktop) << "beyond the picture there is nothing";

    // Leaving the page stores it again. Without ink its picture must go back as it was, neither
    // enlarged nor converted to the board's size.
    click(kNext);
    click(kPrevious);
    EXPECT_EQ(pages().pageList()[1].size(), QSize(640, 480)) << "unchanged, it keeps its own size";
    EXPECT_EQ(pages().pageList()[2].size(), QSize(200, 150));

    // The stroke starts beyond the 640 x 480 picture, so the page has to grow to the board's size
    // to hold it; the old picture stays at the top-left.
    ink({700, 500}, {760, 500});
    EXPECT_TRUE(inked({730, 500}));
    click(kNext);
    click(kPrevious);
    EXPECT_EQ(pages().pageList()[1].size(), board->model().size()) << "drawn on, it is stored at the board's size";
    EXPECT_TRUE(inked({730, 500}));
    EXPECT_EQ(shown({10, 10}), picture.pixel(10, 10));
}

TEST_F(Pages, AFailedOpenLeavesPagesBoardAndLabelAsTheyWere) {
    ink({10, 10}, {60, 10});
    click(kNew);
    ink({10, 200}, {60, 200});
    click(kPrevious);
    // Taken on page 1 with two pages stored, so a failed open that changed the list, the index or
    // the shown page would be noticed.
    const Snapshot before = snapshot();

    // One whole record: 6 + 4 header bytes and 0x14 = 20 bytes of data, 30 = 0x1e in all, which is
    // the length written in front of it below. The second one is a header with size 0, a record of
    // 10 bytes.
    const QByteArray junk = QByteArray("Bitmap") + QByteArray("\x14\0\0\0", 4) + QByteArray(20, 'x');
    const QByteArray bare = QByteArray("Bitmap") + QByteArray(4, '\0');
    struct Case {
        const char* name;
        QByteArray bytes;            // null: no file at all
        const char* says = nullptr;  // the whole message, %1 the file; or only that it names the file
    };
    const QByteArray compressed = qCompress(junk, 9).mid(4);  // drop Qt's own length prefix
    const std::vector<Case> cases = {
        {"no such file", QByteArray()},
        {"two bytes", QByteArray("ab")},
        {"not zlib", QByteArray("\x1e\0\0\0", 4) + QByteArray(40, 'z')},
        {"a picture that is not a BMP", QByteArray("\x1e\0\0\0", 4) + compressed},
        {"a record past the end", QByteArray("\x14\0\0\0", 4) + qCompress(bare + junk, 9).mid(4),
         "“%1”不是有效的白板文件：第2条记录超出了记录区。当前的页面没有改动。"},
    };
    // The ink is let go when asked, and still there when the file cannot be read.
    prompts.saveChoice = Prompts::SaveChoice::DontSave;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".wbf"));
        // Null and empty differ here: a null array means that no file is written, which gives the
        // case of a missing file.
        if (!c.bytes.isNull()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        prompts.asked.clear();
        prompts.fileAnswer = path;
        click(kOpen);
        EXPECT_TRUE(snapshot() == before);
        ASSERT_EQ(asked(QStringLiteral("message")), 1);
        EXPECT_EQ(prompts.asked.back().caption, QStringLiteral("提示"));
        EXPECT_TRUE(prompts.asked.back().text.contains(path)) << prompts.asked.back().text.toStdString();
        if (c.says) {
            EXPECT_EQ(prompts.asked.back().text, QString::fromUtf8(c.says).arg(QDir::toNativeSeparators(path)));
        }
        EXPECT_FALSE(board->ProgressBar1->isVisible());
        EXPECT_TRUE(toolbar->button(kOpen)->isEnabled());
    }
}

TEST_F(Pages, ABoardWhosePagesAreAllClearedIsSavedAndOpensAsAnEmptyBoard) {
    ink({10, 10}, {60, 10});
    click(kClear);
    // Page 1 was cleared and page 2 never drawn on, so no page in the file has a picture.
    click(kNew);
    const QString path = dir.filePath(QStringLiteral("空白.wbf"));
    prompts.saveAnswer = path;
    click(kSave);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(asked(QStringLiteral("message")), 0) << "no complaint";
    EXPECT_EQ(label(), QStringLiteral("2/2"));

    click(kPrevious);
    // Fresh ink gives the open something to replace; with an empty board the checks below would
    // pass even if nothing was loaded. It is unsaved, so the question has to be answered with
    // DontSave.
    ink({10, 10}, {60, 10});
    prompts.fileAnswer = path;
    prompts.saveChoice = Prompts::SaveChoice::DontSave;
    click(kOpen);
    EXPECT_EQ(asked(QStringLiteral("message")), 0);
    EXPECT_EQ(label(), QStringLiteral("1/1")) << "an empty board, as at the start";
    EXPECT_FALSE(inked({30, 10}));
    EXPECT_FALSE(board->controller().hasUnsavedInk());
}

TEST_F(Pages, AFailedSaveIsToldAndThePagesStay) {
    ink({10, 10}, {60, 10});
    prompts.saveAnswer = dir.filePath(QStringLiteral("no-such-folder/lesson.wbf"));
    click(kSave);
    ASSERT_EQ(asked(QStringLiteral("message")), 1);
    EXPECT_TRUE(prompts.asked.back().text.contains(QStringLiteral("lesson.wbf")));
    // The save stores the page on show before it writes, and the failure does not take that back.
    EXPECT_EQ(pages().pageList().size(), 1u) << "the page the save stored first stays";
    EXPECT_EQ(label(), QStringLiteral("1/1"));
    EXPECT_TRUE(inked({30, 10}));
}

TEST_F(Pages, CommandsWhileAFileIsUnderWayAreRefusedAndTheWindowsGoOn) {
    QImage& page = board->model().page();
    // Random pixels hardly compress, which makes the file work heavier than a plain page would.
    // The fixed seed gives the same page in every run.
    QRandomGenerator noise(5);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) page.setPixel(x, y, noise.generate() | 0xFF000000u);
    board->model().publish(QRect(0, 0, 300, 300));
    int ran = 0;
    bool barShown = false, buttonsOff = false;
    // Queued before the command: they run while the file is under way, as the user's clicks
    // would, before the job's end comes back.
    auto queueEverything = [&] {
        // Posted calls run only when the event loop turns, after the direct click below has
        // started its command. The lambdas use locals by reference, so the loop must have run them
        // before the test ends.
        QMetaObject::invokeMethod(
            toolbar,
            [&] {
                ++ran;
                barShown = board->ProgressBar1->isVisible();
                buttonsOff = !toolbar->button(kNew)->isEnabled() && !toolbar->button(kOpen)->isEnabled();
            },
            Qt::QueuedConnection);
        for (int button : {kNew, kPrevious, kNext, kSave, kOpen})
            QMetaObject::invokeMethod(toolbar->button(button), "click", Qt::QueuedConnection);
    };
    const auto runUntilDone = [&] {
        QSignalSpy done(&board->controller(), &BoardController::busyChanged);
        while (board->controller().busy()) ASSERT_TRUE(done.wait(10000));
    };
    const QString path = dir.filePath(QStringLiteral("noise.wbf"));
    prompts.saveAnswer = path;
    prompts.fileAnswer = path;
    queueEverything();
    toolbar->button(kSave)->click();
    EXPECT_EQ(ran, 0) << "the save returns at once";
    runUntilDone();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(barShown);
    EXPECT_TRUE(buttonsOff);
    // Five clicks were queued, yet there was one save dialog, from the direct click, and no open
    // dialog: the others found their buttons disabled.
    EXPECT_EQ(asked(QStringLiteral("save")), 1);
    EXPECT_EQ(asked(QStringLiteral("open")), 0);
    EXPECT_EQ(label(), QStringLiteral("1/1"));
    EXPECT_FALSE(board->ProgressBar1->isVisible());
    for (int button : {kSave, kNext, kNew, kPrevious, kOpen}) EXPECT_TRUE(toolbar->button(button)->isEnabled());
    ASSERT_TRUE(QFile::exists(path));

    click(kNew);
    ASSERT_EQ(label(), QStringLiteral("2/2"));
    ran = 0;
    // The prompts are not cleared between the two halves, so the counts below are totals: still
    // the one save, and now one open.
    queueEverything();
    toolbar->button(kOpen)->click();
    runUntilDone();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(barShown);
    EXPECT_EQ(asked(QStringLiteral("save")), 1);
    EXPECT_EQ(asked(QStringLiteral("open")), 1);
    EXPECT_EQ(label(), QStringLiteral("1/1")) << "the file's one page, nothing from the queued commands";
    EXPECT_EQ(pages().pageList().size(), 1u);
}

TEST_F(Pages, OpeningAFileOverUnsavedInkAsksWhetherToSaveItFirst) {
    const QString file = dir.filePath(QStringLiteral("file.wbf"));
    // The file's page is 300 x 300, and the ink below goes to (500, 500), outside it. Whether
    // (530, 500) is inked therefore tells if the file replaced the ink.
    ASSERT_TRUE(SaveBoardFile(file, {StoredPage::fromImage(inkedPage({300, 300}, 7))}, nullptr).ok());
    struct Case {
        const char* name;
        Prompts::SaveChoice choice;
        bool opened;  // the file's page replaced the ink
        bool saved;   // the ink went to a file first
    };
    const std::vector<Case> cases = {
        {"取消", Prompts::SaveChoice::Cancel, false, false},
        {"不保存", Prompts::SaveChoice::DontSave, true, false},
        {"保存", Prompts::SaveChoice::Save, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString kept = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".wbf"));
        ink({500, 500}, {560, 500});
        prompts.asked.clear();
        prompts.saveChoice = c.choice;
        prompts.saveAnswer = kept;
        prompts.fileAnswer = file;
        click(kOpen);
        ASSERT_EQ(asked(QStringLiteral("save?")), 1);
        EXPECT_EQ(prompts.asked.front().text, unsavedInkQuestion());
        // The question comes before the file dialog, so after a cancel that dialog is never
        // reached.
        EXPECT_EQ(asked(QStringLiteral("open")), c.opened ? 1 : 0) << "取消 opens nothing";
        EXPECT_EQ(inked({530, 500}), !c.opened);
        EXPECT_EQ(QFile::exists(kept), c.saved);
        // After a cancel the ink is still on the page; it is cleared so that the next case starts
        // without it.
        if (!c.opened) click(kClear);
    }
    // Nothing unsaved since the load: no question.
    prompts.asked.clear();
    click(kOpen);
    EXPECT_EQ(asked(QStringLiteral("save?")), 0);
    EXPECT_EQ(asked(QStringLiteral("open")), 1);
}

TEST_F(Pages, ABoardFileUnderWayHoldsStrokesUndoAndToolsUntilItIsDone) {
    QImage noise(400, 400, QImage::Format_RGB32);
    QRandomGenerator random(3);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, random.generate() | 0xFF000000u);
    const QString path = dir.filePath(QStringLiteral("noise.wbf"));
    ASSERT_TRUE(SaveBoardFile(path, {StoredPage::fromImage(noise)}, nullptr).ok());
    BoardController& c = board->controller();
    // Cropped and converted to the noise's format, because images of different size or format
    // never compare equal in Qt.
    const auto page = [&] { return board->model().PageBitmap.copy(0, 0, 400, 400).convertToFormat(noise.format()); };
    // Calls the controller directly, since disabled buttons would stop the commands before they
    // reached it. Every way in is tried: mouse, undo, tool choice, keys and a new page.
    const auto tryEverything = [&] {
        c.mousePressed({{10, 300}, true});
        for (int x = 20; x <= 380; x += 40) c.mouseMoved({{x, 300}, true});
        c.mouseReleased({{380, 300}});
        c.undo();
        c.selectTool(ToolId::Rectangle);
        c.keyPressed(Qt::Key_F3, Qt::NoModifier);
        c.keyPressed(Qt::Key_PageDown, Qt::NoModifier);
        c.newPage();
    };
    // During a load: the pages afterwards are exactly the file's, and no step spans the load.
    ink({10, 100}, {380, 100});
    prompts.saveChoice = Prompts::SaveChoice::DontSave;
    prompts.fileAnswer = path;
    toolbar->button(kOpen)->click();
    // Without this the attempts could run after the load had ended, and the checks would say
    // nothing about a load under way.
    ASSERT_TRUE(c.busy());
    tryEverything();
    c.finishFileWork();
    EXPECT_FALSE(c.canUndo()) << "no stroke was drawn into the load";
    EXPECT_EQ(c.currentTool(), ToolId::Pencil);
    EXPECT_EQ(page(), noise) << "the page is the file's";
    EXPECT_EQ(label(), QStringLiteral("1/1"));
    // An undo step left from before the load would put the old stroke back over the file's page.
    c.undo();
    EXPECT_EQ(page(), noise);

    // During a save: the file holds the pages as they were when it began.
    ink({10, 200}, {380, 200});
    // Taken before the save starts. Both the page on show and the page read back from the file
    // must equal it, so a stroke held back during the save reaches neither.
    const QImage before = page();
    prompts.saveAnswer = dir.filePath(QStringLiteral("saved.wbf"));
    toolbar->button(kSave)->click();
    ASSERT_TRUE(c.busy());
    tryEverything();
    c.finishFileWork();
    EXPECT_EQ(page(), before);
    EXPECT_EQ(label(), QStringLiteral("1/1"));
    PageList saved;
    ASSERT_TRUE(LoadBoardFile(*prompts.saveAnswer, saved, nullptr).ok());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].toImage().copy(0, 0, 400, 400).convertToFormat(noise.format()), before);
    EXPECT_FALSE(c.hasUnsavedInk());
}

TEST_F(Pages, APageLargerThanTheScreenKeepsAllItsInkThroughDrawingUndoAndSaving) {
    // 3840 x 2160 with ink far beyond the screen, and a mark at the top-left that shows.
    const QSize screen = board->model().size();
    const QSize large(3840, 2160);
    // Preconditions on the test's screen: the blue square must lie out of sight, and strokes
    // reaching 200 px past the screen must still fall within the picture, where a wrong change
    // could be seen.
    ASSERT_FALSE(QRect(QPoint(0, 0), screen).contains(1900, 1600));
    ASSERT_TRUE(screen.width() + 200 < large.width() && screen.height() + 200 < large.height());
    QImage picture(large, QImage::Format_RGB32);
    picture.fill(kWhite);
    QPainter painter(&picture);
    painter.fillRect(QRect(1890, 1590, 20, 20), QColor(0, 0, 255));
    painter.fillRect(QRect(3800, 2100, 40, 60), QColor(0, 255, 0));
    painter.fillRect(QRect(5, 5, 10, 10), QColor(255, 0, 0));
    // Ends the painting before the picture is read for the file.
    painter.end();
    const QString opened = dir.filePath(QStringLiteral("4k.wbf"));
    ASSERT_TRUE(SaveBoardFile(opened, {StoredPage::fromImage(picture)}, nullptr).ok());
    prompts.fileAnswer = opened;
    click(kOpen);
    ASSERT_EQ(label(), QStringLiteral("1/1"));
    EXPECT_EQ(board->model().PageBitmap.size(), large);
    EXPECT_EQ(shown({8, 8}), qRgb(255, 0, 0)) << "the board shows the page's top-left part";

    // Drawn on: inside the screen, and across its edges, where only the part shown changes.
    ink({100, 300}, {200, 300});
    // Only the 20 px inside the right edge may change. The rest of the stroke, up to 200 px
    // beyond, would land on existing parts of the page and must leave them alone.
    ink({screen.width() - 20, 400}, {screen.width() + 200, 400});
    ink({300, screen.height() - 20}, {300, screen.height() + 200});
    EXPECT_TRUE(inked({screen.width() - 5, 400}));
    EXPECT_EQ(board->model().PageBitmap.size(), large);
    // Cleared, the page comes back whole with undo, then without the rectangle drawn before.
    click(kRectangle);
    board->DrawShape({400, 100}, {500, 200}, true, 0);
    click(kClear);
    EXPECT_FALSE(inked({150, 300}));
    // The clear has its own step, so the first undo returns the page with the rectangle and the
    // second removes the rectangle. The stroke at y = 300 was drawn earlier and survives both.
    click(kUndo);
    EXPECT_EQ(board->model().PageBitmap.size(), large) << "undo restores all of the page";
    EXPECT_TRUE(inked({150, 300}));
    EXPECT_TRUE(inked({450, 100}));
    click(kUndo);
    EXPECT_FALSE(inked({450, 100})) << "undo takes back the rectangle";

    const QString saved = dir.filePath(QStringLiteral("saved.wbf"));
    prompts.saveAnswer = saved;
    click(kSave);
    ASSERT_TRUE(QFile::exists(saved));
    const QStringList read = readWithPython(
        saved, {at({1900, 1600}), at({3820, 2150}), at({8, 8}), at({150, 300}), at({screen.width() - 5, 400}),
                at({screen.width() + 100, 400}), at({300, screen.height() + 100}), at({450, 100})});
    // Four numbers and eight points. A shorter answer, as from a script that failed, stops here
    // before the entries are indexed.
    ASSERT_EQ(read.size(), 12) << read.join(u' ').toStdString();
    EXPECT_EQ(read.mid(0, 4), (QStringList{"1", "3840", "2160", "24"})) << "the page keeps its size";
    EXPECT_EQ(read[4], QStringLiteral("0000ff")) << "ink beyond the screen is still there";
    EXPECT_EQ(read[5], QStringLiteral("00ff00"));
    EXPECT_EQ(read[6], QStringLiteral("ff0000"));
    EXPECT_NE(read[7], QStringLiteral("ffffff")) << "the stroke drawn on the board";
    EXPECT_NE(read[8], QStringLiteral("ffffff"));
    EXPECT_EQ(read[9], QStringLiteral("ffffff")) << "drawing beyond the screen changes nothing there";
    EXPECT_EQ(read[10], QStringLiteral("ffffff"));
    // Point (450, 100) is on the top side of the rectangle that was undone, so the file must hold
    // the page after both undos.
    EXPECT_EQ(read[11], QStringLiteral("ffffff"));
}

TEST_F(Pages, InkBeyondAShrunkenBoardComesBackWhenItGrowsAndUndoStillWorks) {
    BoardModel& m = board->model();
    const QSize screen = m.size();
    // 30 px in from the bottom-right corner: visible now, and out of sight once the board is half
    // as large.
    const QPoint far(screen.width() - 30, screen.height() - 30);
    ink(far, far + QPoint(20, 0));
    ASSERT_TRUE(inked(far + QPoint(10, 0)));

    m.resize(screen / 2);
    EXPECT_EQ(m.PageBitmap.size(), screen) << "the page is not cropped";
    // Read from the page itself, as the point lies outside what the smaller board shows.
    EXPECT_NE(m.PageBitmap.pixel(far + QPoint(10, 0)), kWhite);
    ink({20, 20}, {80, 20});
    click(kRectangle);
    board->DrawShape({100, 100}, {150, 150}, true, 0);
    // Clear and two undos while part of the page is hidden. If the saved copies held only the
    // visible part, the ink in the far corner would be lost here and the last checks would fail.
    click(kClear);
    click(kUndo);
    click(kUndo);
    EXPECT_EQ(m.PageBitmap.size(), screen) << "undo restores all of the page";
    EXPECT_TRUE(inked({50, 20}));
    EXPECT_FALSE(inked({100, 125})) << "undo takes back the rectangle";
    // Stored and shown again, it keeps its size.
    click(kNew);
    click(kPrevious);
    // Leaving the page stores it at its own size, not at that of the smaller board.
    EXPECT_EQ(pages().pageList()[0].size(), screen);

    m.resize(screen);
    EXPECT_TRUE(inked(far + QPoint(10, 0))) << "the ink beyond the smaller board is back";
    EXPECT_TRUE(inked({50, 20}));
    EXPECT_FALSE(inked({100, 125}));
    click(kRectangle);
    board->DrawShape({200, 200}, {250, 250}, true, 0);
    ASSERT_TRUE(inked({200, 225}));
    // Undo is tried once more at full size; it must remove only the new rectangle, probed on its
    // left side, and keep the ink in the corner.
    click(kUndo);
    EXPECT_FALSE(inked({200, 225}));
    EXPECT_TRUE(inked(far + QPoint(10, 0)));
}
