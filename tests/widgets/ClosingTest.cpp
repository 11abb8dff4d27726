// The toolbar's close box while a page holds ink not saved in a board file: the question, and
// what each answer leaves behind.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "board/BoardController.h"
#include "board/BoardFile.h"
#include "support/AppFixture.h"

using namespace kivo;
using namespace kivo::test;

namespace {

using Choice = Prompts::SaveChoice;
constexpr int kSave = 21, kOpen = 27;
constexpr QPoint kInkAt(200, 100);
constexpr QRgb kWhite = 0xFFFFFFFFu;

class Closing : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        board->ShowBoard();
    }
    BoardController& controller() { return *windows->controller; }
    // A pencil stroke through kInkAt, committed to the page.
    void ink() { board->DrawShape(kInkAt - QPoint(100, 0), kInkAt + QPoint(100, 0), true, 0); }
    static bool inkIn(const QImage& page) { return !page.isNull() && page.pixel(kInkAt) != kWhite; }
    int asked(const QString& kind) const {
        int n = 0;
        for (const auto& a : prompts.asked) n += a.kind == kind;
        return n;
    }
    // The close box, as the window manager's close would do it too: true when the program
    // goes on to quit, at once or once the file chosen on the way out is written.
    bool closeBox() {
        if (toolbar->close()) return true;
        controller().finishFileWork();
        return !toolbar->isVisible();
    }

    QTemporaryDir dir;
    QString lesson() const { return dir.filePath(QStringLiteral("lesson.wbf")); }
};

// What the save dialog answers after 保存.
enum class SaveAs { Cancelled, Writable, MissingFolder };

struct CloseCase {
    const char* name;
    bool drawn;
    Choice answer;
    SaveAs saveAs;
    bool quits;
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class ClosingWith : public Closing, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingWith, TheAnswerDecidesWhetherTheProgramEnds) {
    const CloseCase& c = GetParam();
    if (c.drawn) ink();
    prompts.saveChoice = c.answer;
    if (c.saveAs == SaveAs::Writable) prompts.saveAnswer = dir.filePath(QStringLiteral("lesson"));  // typed
    if (c.saveAs == SaveAs::MissingFolder) prompts.saveAnswer = dir.filePath(QStringLiteral("missing/lesson"));

    EXPECT_EQ(closeBox(), c.quits);

    ASSERT_EQ(asked(QStringLiteral("save?")), c.drawn ? 1 : 0) << "asked only while ink is unsaved";
    if (c.drawn) {
        EXPECT_EQ(prompts.asked.front().caption, QStringLiteral("提示"));
        EXPECT_EQ(prompts.asked.front().text, QStringLiteral("白板上有未保存的内容，是否保存？"));
    }
    EXPECT_EQ(asked(QStringLiteral("save")), c.answer == Choice::Save && c.drawn ? 1 : 0) << "the save dialog";
    EXPECT_EQ(asked(QStringLiteral("message")), c.saveAs == SaveAs::MissingFolder ? 1 : 0) << "a failed save says so";
    EXPECT_EQ(QFile::exists(lesson()), c.saveAs == SaveAs::Writable && c.answer == Choice::Save);
    if (!c.quits) {
        // Everything as it was: the toolbar, the board, its ink, and the question next time.
        EXPECT_TRUE(toolbar->isVisible());
        EXPECT_TRUE(board->isVisible());
        EXPECT_TRUE(inkIn(controller().model().page()));
        EXPECT_EQ(toolbar->Label_page->text(), QStringLiteral("1/1"));
        EXPECT_TRUE(controller().hasUnsavedInk());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosingWith,
    ::testing::Values(CloseCase{"NothingDrawn", false, Choice::Cancel, SaveAs::Cancelled, true},
                      CloseCase{"Cancel", true, Choice::Cancel, SaveAs::Cancelled, false},
                      CloseCase{"DontSave", true, Choice::DontSave, SaveAs::Cancelled, true},
                      CloseCase{"Save", true, Choice::Save, SaveAs::Writable, true},
                      CloseCase{"SaveDialogCancelled", true, Choice::Save, SaveAs::Cancelled, false},
                      CloseCase{"SaveFailed", true, Choice::Save, SaveAs::MissingFolder, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(Closing, TheFileSavedOnTheWayOutOpensWithItsInk) {
    ink();
    prompts.saveChoice = Choice::Save;
    prompts.saveAnswer = lesson();
    ASSERT_TRUE(closeBox());
    PageList pages;
    ASSERT_TRUE(LoadBoardFile(lesson(), pages, nullptr).ok());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(inkIn(pages[0].toImage()));
}

TEST_F(Closing, AfterTheSaveButtonOnlyNewInkIsAskedAbout) {
    ink();
    prompts.saveAnswer = lesson();
    toolbar->button(kSave)->click();
    controller().finishFileWork();
    ASSERT_TRUE(QFile::exists(lesson()));
    prompts.saveChoice = Choice::Cancel;
    EXPECT_TRUE(closeBox()) << "saved: the close box quits at once";
    EXPECT_EQ(asked(QStringLiteral("save?")), 0);

    toolbar->show();
    ink();
    EXPECT_FALSE(closeBox()) << "drawn on since the save";
    EXPECT_EQ(asked(QStringLiteral("save?")), 1);
}

TEST_F(Closing, AnOpenedBoardFileIsNotAskedAbout) {
    QImage page(controller().model().size(), QImage::Format_RGB32);
    page.fill(kWhite);
    page.setPixel(kInkAt, qRgb(0, 0, 255));
    ASSERT_TRUE(SaveBoardFile(lesson(), {StoredPage::fromImage(page)}, nullptr).ok());
    ink();  // let go when the open asks, since it replaces every page
    prompts.saveChoice = Choice::DontSave;
    prompts.fileAnswer = lesson();
    toolbar->button(kOpen)->click();
    controller().finishFileWork();
    ASSERT_EQ(controller().model().page().pixel(kInkAt), qRgb(0, 0, 255));
    EXPECT_EQ(asked(QStringLiteral("save?")), 1);
    prompts.saveChoice = Choice::Cancel;
    EXPECT_TRUE(closeBox());
    EXPECT_EQ(asked(QStringLiteral("save?")), 1) << "nothing since the open to ask about";
}

TEST_F(Closing, DontSaveIsAskedOnceOnTheWayOut) {
    // The session's end asks first; the close that follows as the program quits asks nothing.
    ink();
    prompts.saveChoice = Choice::DontSave;
    EXPECT_TRUE(controller().readyToQuit());
    EXPECT_TRUE(closeBox());
    EXPECT_EQ(asked(QStringLiteral("save?")), 1);
}

}  // namespace
