#include <gtest/gtest.h>

#include <QPainter>
#include <functional>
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

namespace {

// Every pixel its own colour: what does not pack.
void noise(QImage& page, const QRect& area, std::uint32_t seed) {
    std::uint32_t x = 2463534242u ^ seed;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* p = reinterpret_cast<std::uint32_t*>(page.scanLine(y));
        for (int i = area.left(); i <= area.right(); ++i) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            p[i] = x | 0xff000000u;
        }
    }
}

// Pixels of two colours in turn: packs well, yet holds no run of one colour.
void checker(QImage& page, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int i = area.left(); i <= area.right(); ++i)
            page.setPixel(i, y, (i + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 0));
}

void lines(QImage& page, int step) {
    QPainter p(&page);
    p.setPen(QPen(QColor(30, 60, 200), 3));
    for (int y = 20; y < page.height(); y += step) p.drawLine(0, y, page.width(), y + step / 2);
}

QRect differing(const QImage& a, const QImage& b) {
    QRect r;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) r |= QRect(x, y, 1, 1);
    return r;
}

}  // namespace

// Large steps are restored band by band on several threads, straight into the page's rows;
// runs of one colour and noise come back by different ways; pages need not be a whole
// number of tiles. Whatever the way, undo and redo give back the page exactly.
TEST(UndoHistory, LargeAndOddStepsComeBackExactly) {
    struct Case {
        std::string name;
        QSize size;
        std::function<void(QImage&)> before;  // the page before the gesture, recorded by no step
        QRect area;                           // the gesture: this area painted
        QRgb colour;
    };
    const QSize large(2100, 1300);  // more than 8 MiB of tiles, edge tiles 52 x 20
    const std::vector<Case> cases{
        {"clear of a page of noise",
         large,
         [](QImage& p) { noise(p, p.rect(), 1); },
         {{0, 0}, large},
         qRgb(255, 255, 255)},
        {"clear of a page of lines, with untouched tiles between them",
         large,
         [](QImage& p) { lines(p, 150); },
         {{0, 0}, large},
         qRgb(255, 255, 255)},
        {"a colour over noise, lines, a plain colour and white, not to the page's edges",
         large,
         [](QImage& p) {
             lines(p, 40);
             noise(p, {100, 90, 700, 500}, 2);
             QPainter(&p).fillRect(QRect(900, 0, 640, 1300), QColor(12, 200, 34));
         },
         {70, 30, 1900, 1250},
         qRgb(200, 30, 90)},
        {"a few tiles at the corner of a small page",
         {130, 70},
         [](QImage& p) { lines(p, 25); },
         {100, 40, 30, 30},
         qRgb(0, 0, 0)},
        {"rows longer than the longest run and the longest stretch between runs",
         {33000, 2},
         [](QImage& p) {
             checker(p, {0, 0, 33000, 1});
             p.setPixel(0, 1, qRgb(1, 2, 3));
         },
         {{0, 0}, QSize(33000, 2)},
         qRgb(255, 255, 255)},
    };
    for (const Case& c : cases) {
        QImage page = white(c.size);
        c.before(page);
        const QImage before = page.copy();
        UndoHistory history;
        ChangeRecorder recorder;
        recorder.begin();
        recorder.aboutToChange(page, c.area);
        QPainter(&page).fillRect(c.area, QColor::fromRgb(c.colour));
        const QImage after = page.copy();
        history.record(0, recorder.finish(page));
        ASSERT_TRUE(history.canUndo(0)) << c.name;
        for (int round = 0; round < 2; ++round) {
            const QRect undone = history.undo(0, page);
            ASSERT_EQ(page, before) << c.name << ", undo " << round;
            EXPECT_TRUE(undone.contains(differing(before, after))) << c.name;
            const QRect redone = history.redo(0, page);
            ASSERT_EQ(page, after) << c.name << ", redo " << round;
            EXPECT_EQ(redone, undone) << c.name;
        }
    }
}

// A stroke as the board records it: a small area announced before each segment, back and forth
// over tiles already kept, over more tiles than the recorder keeps room for between gestures,
// then a short stroke over the same tiles with the same recorder.
TEST(UndoHistory, StrokesOfManySegmentsComeBackExactly) {
    const QSize size(2000, 1100);  // 32 x 18 tiles
    QImage page = white(size);
    UndoHistory history;
    ChangeRecorder recorder;
    std::vector<QImage> states{page};
    auto stroke = [&](int rows, int step, QRgb colour) {
        recorder.begin();
        for (int r = 0; r < rows; ++r)
            for (int x = 0; x < size.width(); x += step) {
                const int at = r % 2 ? size.width() - 1 - x : x;  // back and forth
                const QRect dab(at - 3, r * 61 + (x / 7) % 50, 7, 7);
                recorder.aboutToChange(page, dab);
                paint(page, {dab, colour});
            }
        history.record(0, recorder.finish(page));
        states.push_back(page);
    };
    stroke(18, 5, qRgb(200, 0, 0));   // every tile of the page
    stroke(3, 40, qRgb(0, 0, 200));   // some of them again
    stroke(18, 90, qRgb(0, 120, 0));  // all again, after the recorder gave back its room
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_FALSE(history.undo(0, page).isEmpty());
        EXPECT_EQ(page, states[i - 1]) << "undo to state " << i - 1;
    }
    for (std::size_t i = 1; i < states.size(); ++i) {
        ASSERT_FALSE(history.redo(0, page).isEmpty());
        EXPECT_EQ(page, states[i]) << "redo to state " << i;
    }
}

// A page that changes size in the middle of a gesture (never in practice) still comes back
// where it can: the tiles kept for the old size that the new page still holds.
TEST(UndoHistory, APageResizedMidGestureKeepsWhatStillFits) {
    QImage page = white({300, 200});
    ChangeRecorder recorder;
    recorder.begin();
    recorder.aboutToChange(page, {0, 0, 300, 200});
    page.fill(Qt::black);
    QImage bigger = white({400, 260});
    recorder.aboutToChange(bigger, {0, 0, 400, 260});
    bigger.fill(Qt::red);
    const UndoStep step = recorder.finish(bigger);
    EXPECT_EQ(step.bounds, QRect(0, 0, 400, 260));
    UndoHistory history;
    history.record(0, step);
    history.undo(0, bigger);
    // What the first page held came back, and so did the tiles only the bigger page has.
    EXPECT_EQ(bigger.copy(0, 0, 300, 200), white({300, 200}));
    EXPECT_EQ(bigger.copy(320, 0, 80, 260), white({80, 260}));
}

TEST(UndoHistory, ARecorderThatAbsorbsAnotherTakesBackBothChangesAsOneStep) {
    QImage page = white(QSize(320, 200));
    const QImage blank = page.copy();
    ChangeRecorder a, b;
    a.begin();
    b.begin();
    const Ink left{QRect(10, 10, 30, 30), qRgb(255, 0, 0)}, right{QRect(200, 130, 40, 40), qRgb(0, 0, 255)};
    a.aboutToChange(page, left.rect);
    paint(page, left);
    b.aboutToChange(page, right.rect);
    paint(page, right);
    EXPECT_TRUE(a.keepsAny(QRect(60, 60, 2, 2))) << "same tile as the left square";
    EXPECT_FALSE(a.keepsAny(right.rect));
    EXPECT_TRUE(b.keepsAny(right.rect));
    a.absorb(b);
    EXPECT_FALSE(b.active());
    EXPECT_FALSE(b.keepsAny(right.rect));
    EXPECT_TRUE(a.keepsAny(right.rect));
    UndoHistory history;
    history.record(0, a.finish(page));
    EXPECT_EQ(history.undoDepth(0), 1u);
    history.undo(0, page);
    EXPECT_EQ(page, blank);
    history.redo(0, page);
    EXPECT_EQ(page.pixel(20, 20), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(220, 150), qRgb(0, 0, 255));
}
