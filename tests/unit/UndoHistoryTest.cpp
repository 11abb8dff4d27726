#include <gtest/gtest.h>

#include <QPainter>
#include <map>
#include <string>
#include <vector>

#include "board/UndoHistory.h"

using namespace kivo;

namespace {

// A gesture: a filled rectangle, or the whole page made white.
struct Ink {
    QRect rect;
    QRgb color;
};

QImage white(QSize size) {
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    return page;
}

void paint(QImage& page, const Ink& ink) {
    QPainter p(&page);
    p.fillRect(ink.rect, QColor::fromRgb(ink.color));
}

// Pages drawn on through the history, beside a reference that repaints from the ink that
// should be on each page: every step must leave the page as the reference.
class Board {
public:
    explicit Board(std::size_t budget = UndoHistory::kDefaultBudget) : history(budget) {}

    void draw(const Ink& ink) {
        QImage& page = current();
        recorder.begin();
        recorder.aboutToChange(page, ink.rect);
        paint(page, ink);
        UndoStep step = recorder.finish(page);
        if (step.tiles.empty()) return;  // a gesture that changed nothing is no step
        history.record(index, std::move(step));
        auto& [done, undone] = expected[index];
        done.push_back(ink);
        undone.clear();
    }
    void clear() { draw({current().rect(), qRgb(255, 255, 255)}); }
    void undo() {
        if (!history.canUndo(index)) return;
        history.undo(index, current());
        auto& [done, undone] = expected[index];
        undone.push_back(done.back());
        done.pop_back();
    }
    void redo() {
        if (!history.canRedo(index)) return;
        history.redo(index, current());
        auto& [done, undone] = expected[index];
        done.push_back(undone.back());
        undone.pop_back();
    }
    void leafTo(int page) { index = page; }

    QImage& current() {
        auto it = pages.find(index);
        if (it == pages.end()) it = pages.emplace(index, white(kSize)).first;
        return it->second;
    }
    QImage reference(int page) {
        QImage r = white(kSize);
        for (const Ink& ink : expected[page].first) paint(r, ink);
        return r;
    }

    static constexpr QSize kSize{300, 200};
    UndoHistory history;
    ChangeRecorder recorder;
    std::map<int, QImage> pages;
    std::map<int, std::pair<std::vector<Ink>, std::vector<Ink>>> expected;
    int index = 0;
};

const Ink kRed{{10, 10, 50, 40}, qRgb(255, 0, 0)};
const Ink kBlue{{40, 30, 120, 90}, qRgb(0, 0, 255)};
const Ink kGreen{{250, 150, 90, 90}, qRgb(0, 160, 0)};  // reaches past the page's edge

}  // namespace

TEST(UndoHistory, SequencesLeaveEveryPageAsItsInkSays) {
    struct Case {
        std::string name;
        std::string script;                // r/b/g draw, c clear, u undo, y redo, 0-2 leaf to that page
        std::size_t undoDepth, redoDepth;  // on the page the script ends on
    };
    const std::vector<Case> cases{
        {"draw, draw, undo, redo, undo, draw: redo gone", "rbuyug", 2, 0},
        {"undo everything, then more undos do nothing", "rbguuuu", 0, 3},
        {"redo everything back", "rbguuuyyy", 3, 0},
        {"clear, then undo brings the ink back", "rbcu", 2, 1},
        {"a second clear changes nothing and is no step", "rbccu", 2, 1},
        {"each page keeps its own history across leafing", "rb1g0uu1u0yy", 2, 0},
        {"leaving a page with redo steps keeps them", "rbu1g0", 1, 1},
        {"a new page's draw does not drop another page's redo", "rbuu1gu0y", 1, 1},
    };
    for (const Case& c : cases) {
        Board board;
        for (const char op : c.script) {
            switch (op) {
                case 'r':
                    board.draw(kRed);
                    break;
                case 'b':
                    board.draw(kBlue);
                    break;
                case 'g':
                    board.draw(kGreen);
                    break;
                case 'c':
                    board.clear();
                    break;
                case 'u':
                    board.undo();
                    break;
                case 'y':
                    board.redo();
                    break;
                default:
                    board.leafTo(op - '0');
                    break;
            }
            for (auto& [index, page] : board.pages)
                ASSERT_EQ(page, board.reference(index)) << c.name << ", page " << index << " after '" << op << "'";
        }
        EXPECT_EQ(board.history.undoDepth(board.index), c.undoDepth) << c.name;
        EXPECT_EQ(board.history.redoDepth(board.index), c.redoDepth) << c.name;
    }
}

TEST(UndoHistory, StepsKeepOnlyTheTilesAGestureChanged) {
    Board board;
    board.draw(kRed);  // (10, 10) to (59, 49): the first tile only
    board.undo();
    board.redo();
    ASSERT_EQ(board.history.undoDepth(0), 1u);
    // The same ink again changes no pixel: no step.
    board.draw(kRed);
    EXPECT_EQ(board.history.undoDepth(0), 1u);
    // A whole-page clear of a page with a little ink packs to far less than the page.
    board.clear();
    EXPECT_LT(board.history.bytes(), 8u * 1024) << "two steps of mostly white tiles";
}

TEST(UndoHistory, PastTheBudgetTheOldestStepsOfAllPagesGoFirst) {
    // Noise packs badly: a step from noise to noise over one tile costs about 2 x 16 KiB.
    auto noise = [](int seed) {
        QImage tile(64, 64, QImage::Format_RGB32);
        std::uint32_t x = 2463534242u + std::uint32_t(seed) * 7919u;
        for (int y = 0; y < 64; ++y)
            for (int i = 0; i < 64; ++i) {
                x ^= x << 13, x ^= x >> 17, x ^= x << 5;
                tile.setPixel(i, y, x | 0xff000000u);
            }
        return tile;
    };
    auto pageWith = [&](int seed) {
        QImage p = white({128, 64});
        QPainter(&p).drawImage(0, 0, noise(seed));
        return p;
    };
    UndoHistory history(80 * 1024);  // room for two such steps, not three
    ChangeRecorder recorder;
    std::map<int, QImage> pages{{0, pageWith(100)}, {1, pageWith(101)}};
    auto draw = [&](int page, int seed) {
        recorder.begin();
        recorder.aboutToChange(pages[page], {0, 0, 64, 64});
        QPainter(&pages[page]).drawImage(0, 0, noise(seed));
        history.record(page, recorder.finish(pages[page]));
    };
    draw(0, 1);
    draw(1, 2);
    draw(0, 3);
    EXPECT_LE(history.bytes(), history.budget());
    EXPECT_EQ(history.undoDepth(0), 1u) << "page 0's first step was the oldest of all";
    EXPECT_EQ(history.undoDepth(1), 1u);
    draw(0, 4);
    EXPECT_EQ(history.undoDepth(1), 0u) << "then page 1's";
    EXPECT_EQ(history.undoDepth(0), 2u);

    // What is left undoes to exactly the page it was, and redoes forward again.
    history.undo(0, pages[0]);
    history.undo(0, pages[0]);
    EXPECT_EQ(pages[0], pageWith(1));
    EXPECT_FALSE(history.canUndo(0));
    history.redo(0, pages[0]);
    EXPECT_EQ(pages[0], pageWith(3));
}

TEST(UndoHistory, AStepLargerThanTheBudgetEndsThatPagesHistory) {
    Board board(4 * 1024);
    board.draw(kRed);
    ASSERT_TRUE(board.history.canUndo(0));
    // Noise over the whole page cannot be kept in 4 KiB.
    QImage& page = board.current();
    board.recorder.begin();
    board.recorder.aboutToChange(page, page.rect());
    std::uint32_t x = 88172645u;
    for (int y = 0; y < page.height(); ++y)
        for (int i = 0; i < page.width(); ++i) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            page.setPixel(i, y, x | 0xff000000u);
        }
    board.history.record(0, board.recorder.finish(page));
    EXPECT_FALSE(board.history.canUndo(0)) << "undoing the red step would not lead back to a page that was";
    EXPECT_EQ(board.history.bytes(), 0u);
}

TEST(UndoHistory, ClearingForALoadedFileEmptiesEveryPage) {
    Board board;
    board.draw(kRed);
    board.leafTo(1);
    board.draw(kBlue);
    board.undo();
    board.history.clear();
    for (int page : {0, 1}) {
        EXPECT_FALSE(board.history.canUndo(page));
        EXPECT_FALSE(board.history.canRedo(page));
    }
    EXPECT_EQ(board.history.bytes(), 0u);
}
