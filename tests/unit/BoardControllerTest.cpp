#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <map>

#include "board/BoardController.h"
#include "support/FakePlatform.h"
#include "support/QuietBoardView.h"
#include "support/ScriptedPrompts.h"

using namespace kivo;
using namespace kivo::test;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;

// Three strokes in three places of the page, one per letter, each within one row of tiles so
// that their steps weigh the same.
const std::map<char, int> kStrokeRow = {{'a', 20}, {'b', 84}, {'c', 148}};

struct Controller : ::testing::Test {
    FakePlatform platform;
    ScriptedPrompts prompts;
    QuietBoardView view;
    std::unique_ptr<BoardController> board = make();
    QTemporaryDir files;
    QString savedFile() const { return files.filePath(QStringLiteral("lesson.wbf")); }

    std::unique_ptr<BoardController> make(std::size_t budget = UndoHistory::kDefaultBudget,
                                          QSize size = QSize(200, 200)) {
        auto c = std::make_unique<BoardController>(size, platform, prompts, budget);
        c->setView(&view);
        c->setPenWidthText(QStringLiteral("4"));
        c->setPenColor(clRed);
        c->selectTool(ToolId::Pencil);
        return c;
    }
    void stroke(char which) {
        const int y = kStrokeRow.at(which);
        board->mousePressed({QPoint(10, y), true});
        for (int x = 20; x <= 180; x += 20) board->mouseMoved({QPoint(x, y), true});
        board->mouseReleased({QPoint(180, y)});
    }
    bool inked(char which) {
        const int y = kStrokeRow.at(which);
        return board->model().page().pixel(100, y) != kWhite;
    }
    // The strokes the page shows, in letter order.
    std::string shown() {
        std::string s;
        for (const auto& [letter, row] : kStrokeRow)
            if (inked(letter)) s += letter;
        return s;
    }
    void run(const std::string& steps) {
        for (char c : steps) {
            switch (c) {
                case 'u':
                    board->undo();
                    break;
                case 'r':
                    board->redo();
                    break;
                case 'x':
                    board->clearPage();
                    break;
                case 'n':
                    board->newPage();
                    break;
                case 'p':
                    board->previousPage();
                    break;
                case 'f':
                    board->nextPage();
                    break;
                case 'w':  // the eraser over stroke a
                    board->fillWhite(QRect(90, kStrokeRow.at('a') - 10, 20, 20));
                    break;
                case 'S':
                    board->saveBoardFile(savedFile());
                    board->finishFileWork();
                    break;
                case 'F':  // a save that fails: its folder is missing
                    board->saveBoardFile(files.filePath(QStringLiteral("missing/lesson.wbf")));
                    board->finishFileWork();
                    break;
                case 'L':
                    board->loadBoardFile(savedFile());
                    board->finishFileWork();
                    break;
                default:
                    stroke(c);
            }
        }
    }
};

}  // namespace

TEST_F(Controller, UndoAndRedoFollowTheSequenceOfGestures) {
    struct Case {
        const char* steps;  // a, b, c: strokes; u undo, r redo, x clear; n new, p previous, f next page
        const char* shown;
        bool canUndo, canRedo;
    };
    const Case cases[] = {
        {"", "", false, false},           {"ab", "ab", true, false},
        {"abu", "a", true, true},         {"abuu", "", false, true},
        {"abuuu", "", false, true},  // nothing left to undo: no change
        {"abuur", "a", true, true},       {"abuurr", "ab", true, false},
        {"abururuc", "ac", true, false},  // a new gesture after undoing drops what could be redone
        {"abururucr", "ac", true, false}, {"abx", "", true, false},
        {"abxu", "ab", true, true},       {"abxur", "", true, false},
        {"abxuuu", "", false, true},      {"anb", "b", true, false},        // page 2
        {"anbp", "a", true, false},                                         // back on page 1: its own history
        {"anbpu", "", false, true},       {"anbpuf", "b", true, false},     // page 2 kept its step
        {"anbpufu", "", false, true},     {"anbpufupr", "a", true, false},  // page 1 kept its redo across the moves
        {"abunf", "", false, false},                                        // a new page starts without history
        {"abunp", "a", true, true},                                         // ...and the old one keeps its redo
    };
    for (const auto& c : cases) {
        board = make();
        run(c.steps);
        EXPECT_EQ(shown(), c.shown) << c.steps;
        EXPECT_EQ(board->canUndo(), c.canUndo) << c.steps;
        EXPECT_EQ(board->canRedo(), c.canRedo) << c.steps;
    }
}

TEST_F(Controller, AnUndoInTheMiddleOfAStrokeLeavesTheRestOfTheStrokeOneStep) {
    board->mousePressed({QPoint(10, 20), true});
    board->mouseMoved({QPoint(60, 20), true});
    board->undo();  // Ctrl+Z with the button held
    EXPECT_EQ(board->model().page().pixel(40, 20), kWhite);
    for (int x = 80; x <= 180; x += 20) board->mouseMoved({QPoint(x, 20), true});
    board->mouseReleased({QPoint(180, 20)});
    EXPECT_EQ(board->history().undoDepth(0), 1u);
    board->undo();
    EXPECT_EQ(shown(), "");
    EXPECT_FALSE(board->canUndo());
}

TEST_F(Controller, TheUndoSignalTellsExactlyWhetherAStepIsThere) {
    std::vector<bool> told;
    QObject::connect(board.get(), &BoardController::undoAvailable, [&](bool on) { told.push_back(on); });
    run("au");
    run("r");
    run("n");
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false}));
}

TEST_F(Controller, PastTheBudgetTheOldestStepsGoFirst) {
    // Room for about two strokes' steps.
    stroke('a');
    const std::size_t oneStroke = board->history().bytes();
    board = make(oneStroke * 5 / 2);
    run("abc");
    EXPECT_LE(board->history().bytes(), oneStroke * 5 / 2);
    run("uuu");
    EXPECT_EQ(shown(), "a") << "the first stroke's step was dropped; its ink stays";
    EXPECT_FALSE(board->canUndo());
    run("rr");
    EXPECT_EQ(shown(), "abc");
}

TEST_F(Controller, ALoadedBoardFileStartsWithEmptyHistories) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("two.wbf"));
    run("anb");
    board->saveBoardFile(path);
    board->finishFileWork();
    ASSERT_TRUE(prompts.asked.empty());
    run("u");
    board->loadBoardFile(path);
    board->finishFileWork();
    ASSERT_TRUE(prompts.asked.empty());
    EXPECT_EQ(shown(), "a");
    EXPECT_FALSE(board->canUndo());
    EXPECT_FALSE(board->canRedo());
    run("f");
    EXPECT_EQ(shown(), "b");
    EXPECT_FALSE(board->canUndo());
    EXPECT_FALSE(board->canRedo()) << "the undone stroke of before the load is not redone";
}

TEST_F(Controller, UndoingTheClearOfAPageLargerThanTheBoardBringsBackAllOfIt) {
    QImage big(400, 300, QImage::Format_RGB32);
    big.fill(kWhite);
    big.setPixel(10, 10, qRgb(255, 0, 0));
    big.setPixel(350, 250, qRgb(0, 0, 255));
    board->model().setPage(big);
    board->clearPage();
    EXPECT_EQ(board->model().page().pixel(10, 10), kWhite);
    board->undo();
    ASSERT_GE(board->model().page().width(), 400);
    ASSERT_GE(board->model().page().height(), 300);
    EXPECT_EQ(board->model().page().pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(board->model().page().pixel(350, 250), qRgb(0, 0, 255));
}

TEST_F(Controller, TheBoardsKeysUndoAndRedo) {
    run("ab");
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* shown;
    };
    const Case cases[] = {
        {Qt::Key_Z, Qt::ControlModifier, "a"}, {Qt::Key_Z, Qt::ControlModifier, ""},
        {Qt::Key_Y, Qt::ControlModifier, "a"}, {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "ab"},
        {Qt::Key_Z, Qt::NoModifier, "ab"},     {Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier, "ab"},
    };
    for (const auto& c : cases) {
        board->keyPressed(c.key, c.modifiers);
        EXPECT_EQ(shown(), c.shown) << c.key << " " << int(c.modifiers);
    }
}

TEST_F(Controller, InkCountsAsUnsavedFromItsChangeToTheNextSaveOrLoad) {
    struct Case {
        const char* steps;  // as above; w the eraser, S save, F a failed save, L load the saved file
        bool unsaved;
    };
    const Case cases[] = {
        {"", false},       // a fresh board
        {"a", true},       {"aS", false},  {"aSb", true},    // drawn on again
        {"aF", true},      {"aSbF", true},                   // a failed save saves nothing
        {"aSw", true},     {"aSu", true},  {"aSur", true},   // erased; undo and redo count as changes
        {"aSnp", false},   {"aSnf", false},                  // new pages and leafing keep no more ink
        {"anbSpx", true},  {"aSx", false},                   // cleared while another page holds ink; or none left
        {"x", false},      {"ax", false},  {"aux", false},   // nothing left on any page
        {"aSbL", false},   {"aSL", false}, {"aSLb", true},   // a load settles, as a save
        {"aSbFL", false},                                    // ...even after a failed save
    };
    for (const auto& c : cases) {
        QFile::remove(savedFile());
        board = make();
        run(c.steps);
        EXPECT_EQ(board->hasUnsavedInk(), c.unsaved) << c.steps;
    }
}

namespace {

// How many pixels differ between two pictures outside `covered`.
int changedOutside(const QImage& a, const QImage& b, const QRect& covered) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y) && !covered.contains(x, y);
    return n;
}

}  // namespace

// A box dragged a pixel or two: the pen's miters fold back into spikes twice the pen width long.
TEST_F(Controller, UndoTakesBackAllOfAShapeDraggedAShortWayAndTheRepaintCoversIt) {
    struct Case {
        ToolId tool;
        int width;
        QPoint to;  // from (500, 500)
        bool ctrl;
    };
    const Case cases[] = {
        {ToolId::Rectangle, 60, {500, 501}, false}, {ToolId::Ellipse, 60, {500, 501}, false},
        {ToolId::Rectangle, 4, {501, 500}, false},  {ToolId::Ellipse, 12, {500, 502}, false},
        {ToolId::Rectangle, 30, {501, 502}, true},  {ToolId::Polygon, 30, {502, 501}, false},
    };
    const QPoint from(500, 500);
    for (const auto& c : cases) {
        board = make(UndoHistory::kDefaultBudget, QSize(1000, 1000));
        QRect noticed;
        board->model().changed = [&](const QRect& r) { noticed |= r; };
        board->setPenWidthText(QString::number(c.width));
        board->selectTool(c.tool);
        const QImage before = board->model().page().copy();
        if (c.tool == ToolId::Polygon) {
            for (const QPoint corner : {from, c.to}) {
                board->mousePressed({corner, true});
                board->mouseReleased({corner});
            }
            board->mousePressed({c.to, false, true});  // the right button finishes it
            board->mouseReleased({c.to});
        } else {
            board->mousePressed({from, true, false, c.ctrl});
            board->mouseMoved({c.to, true, false, c.ctrl});
            board->mouseReleased({c.to, false, false, c.ctrl});
        }
        const QImage drawn = board->model().page().copy();
        const std::string what = toolName(c.tool).toStdString() + " width " + std::to_string(c.width);
        ASSERT_NE(drawn, before) << what;
        EXPECT_EQ(changedOutside(before, drawn, noticed), 0) << what << ": ink the window was not told of";

        noticed = QRect();
        board->undo();
        EXPECT_EQ(changedOutside(before, board->model().page(), QRect()), 0) << what << ": ink left after undo";
        EXPECT_EQ(changedOutside(drawn, board->model().page(), noticed), 0) << what << ": undone but not repainted";
    }
}

namespace {

// A tool whose bounds leave out part of what it paints.
struct OversteppingTool final : Tool {
    using Tool::Tool;
    QRect bounds(const Stroke& s) const override { return QRect(s.p1, QSize(10, 10)); }
    void paint(QPainter& g, const Stroke& s) const override { g.fillRect(QRect(s.p1, QSize(40, 40)), Qt::black); }
};

}  // namespace

// Whatever a tool's bounds miss is not painted: undo and the repaint could not cover it.
TEST_F(Controller, PaintingStaysWithinTheAreaItReports) {
    OversteppingTool tool(*board);
    QRect noticed;
    board->model().changed = [&](const QRect& r) { noticed |= r; };
    const QImage before = board->model().page().copy();
    board->draw(tool, QPoint(50, 50), QPoint(50, 50), false, 0);  // the preview
    EXPECT_EQ(board->model().overlayPixel(55, 55), qRgb(0, 0, 0));
    EXPECT_EQ(board->model().overlayPixel(65, 55), kWhite);
    board->model().clearOverlay();
    EXPECT_EQ(board->model().overlayPixel(55, 55), kWhite);

    noticed = QRect();
    board->draw(tool, QPoint(50, 50), QPoint(50, 50), true, 0);
    EXPECT_EQ(board->model().page().pixel(55, 55), qRgb(0, 0, 0));
    EXPECT_EQ(changedOutside(before, board->model().page(), noticed), 0);
    EXPECT_EQ(changedOutside(before, board->model().page(), QRect(50, 50, 10, 10)), 0);
    board->undo();
    EXPECT_EQ(changedOutside(before, board->model().page(), QRect()), 0);
}

namespace {

// What a save through the dialog does with a name that is taken: another file is replaced only
// when the user says so; the board's own file (opened or saved before) is saved over unasked.
TEST_F(Controller, SavingOverAnotherExistingFileAsksFirst) {
    struct Case {
        const char* what;
        bool ownFile;  // the board was saved under that name before
        bool replace;  // the answer to the question
        bool asked, written;
    };
    const Case cases[] = {
        {"another file, kept", false, false, true, false},
        {"another file, replaced", false, true, true, true},
        {"the board's own file", true, false, false, true},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lesson.wbf"));
        board = make();
        stroke('a');
        if (c.ownFile) {
            board->saveBoardFile(path);
            board->finishFileWork();
        }
        QFile other(path);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Append));
        other.write("keep me");
        other.close();
        const qint64 before = QFileInfo(path).size();
        stroke('b');
        prompts.asked.clear();
        prompts.saveAnswer = path;
        prompts.yesAnswer = c.replace;
        board->saveBoardFileAs();
        board->finishFileWork();
        const bool asked = std::any_of(prompts.asked.begin(), prompts.asked.end(),
                                       [](const AskedPrompt& p) { return p.kind == QStringLiteral("yes?"); });
        EXPECT_EQ(asked, c.asked) << c.what;
        EXPECT_EQ(QFileInfo(path).size() != before, c.written) << c.what;
        if (asked) {
            EXPECT_TRUE(prompts.asked.back().text.startsWith(QStringLiteral("lesson.wbf 已经存在。"))) << c.what;
        }
    }
}

}  // namespace
