// The real dialogs on the offscreen platform: their filters, typed names, message boxes and
// where the keyboard goes once they close.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QDialog>
#include <QKeyEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "core/AppInfo.h"
#include "support/FakePlatform.h"
#include "prompts/QtPrompts.h"

using namespace kivo;

namespace {

// One row of the filter table: `filter` is pairs of description and patterns split by `|`, with
// `;` between the patterns of a pair, and `shown` is the list expected from it, one entry per
// pair.
struct FilterCase {
    const char* filter;
    QStringList shown;
};

// A description keeps its wording, and its patterns are added in a bracket only when it does not
// already name them all. So "图片格式|*.png;*.jpg" gains " (*.png *.jpg)" while "*.png|*.png" stays
// bare. Qt reads the patterns of a name filter out of its closing bracket, so a bracket that names
// too few needs a full one after it. Spaces around patterns are trimmed.
TEST(Prompts, FilterDescriptionsShowAsWrittenAndStillFilter) {
    const FilterCase cases[] = {
        {"白板文件(*.wbf)|*.wbf", {"白板文件(*.wbf)"}},
        {"*.png|*.png", {"*.png"}},
        {"图片 (*.png *.jpg)|*.png;*.jpg", {"图片 (*.png *.jpg)"}},
        {"图片格式|*.png;*.jpg", {"图片格式 (*.png *.jpg)"}},
        {"文本|*.txt|*.png|*.png", {"文本 (*.txt)", "*.png"}},
        {"白板文件(*.wbf)|*.wbf;*.bak", {"白板文件(*.wbf) (*.wbf *.bak)"}},  // the bracket names too few
        {"图片| *.png ; *.jpg ", {"图片 (*.png *.jpg)"}},
        {"图片格式|*.png;*.jpg;*.gif;*.bmp;*.tif;*.emf;*.wmf;*.ico|*.png|*.png|*.jpg|*.jpg",
         {"图片格式 (*.png *.jpg *.gif *.bmp *.tif *.emf *.wmf *.ico)", "*.png", "*.jpg"}},
    };
    for (const auto& c : cases) EXPECT_EQ(QtPrompts::nameFilters(QString::fromUtf8(c.filter)), c.shown) << c.filter;
}

// `extension` is given without its dot; `named` is the whole path expected back.
struct ExtensionCase {
    const char* typed;
    const char* extension;
    const char* named;
};

// Only the last part of the path decides. Any dot in it, even a trailing one as in "lesson.",
// counts as an extension already given, and a path ending in a slash has no name to extend. An
// empty extension adds nothing.
TEST(Prompts, ANameWithoutAnExtensionGetsTheDefaultOne) {
    const ExtensionCase cases[] = {
        {"lesson", "wbf", "lesson.wbf"},
        {"/home/老师/第一课", "wbf", "/home/老师/第一课.wbf"},
        {"/home/a.b/lesson", "wbf", "/home/a.b/lesson.wbf"},  // a dot in a folder does not count
        {"lesson.wbf", "wbf", "lesson.wbf"},
        {"lesson.old", "wbf", "lesson.old"},
        {"lesson.", "wbf", "lesson."},
        {"lesson", "", "lesson"},
        {"/home/", "wbf", "/home/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withDefaultExtension(QString::fromUtf8(c.typed), QString::fromUtf8(c.extension)),
                  QString::fromUtf8(c.named))
            << c.typed;
}

// Runs `answer` on the dialog once it is up.
void whenModal(std::function<void(QWidget*)> answer) {
    // Call this before the prompt, which blocks: the zero timer then fires inside the dialog's own
    // event loop, when the dialog is the active modal widget. `answer` is captured by copy because
    // this function has returned by then. A failed ASSERT leaves only the lambda, not the test.
    QTimer::singleShot(0, [answer] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        answer(dialog);
    });
}

// Gives each test a visible owner window and a fake platform that reports a board window, so that
// requests to bring a window forward can be read from `foregroundAsked`.
class PromptsOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        owner.setWindowTitle(QStringLiteral("owner"));
        owner.show();
        prompts.setDefaultOwner(&owner);
        // With this entry there is a board to hand the keyboard to; the last test clears it to
        // check the opposite.
        platform.shownWindows[kBoardClassName] = kBoard;
    }

    static constexpr WindowId kBoard = 4711;
    // Must stay declared before `prompts`, which is constructed from it.
    FakePlatform platform;
    QtPrompts prompts{platform};
    QWidget owner;
};

// Only lesson.wbf exists on disk, so accepting the typed "lesson" succeeds only if the default
// extension is applied before the dialog looks for the file.
TEST_F(PromptsOnScreen, TheOpenDialogFindsABoardFileTypedWithoutItsExtension) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("lesson.wbf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QStringList filters;
    whenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        EXPECT_EQ(dialog->parentWidget(), &owner);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(dir.filePath(QStringLiteral("lesson")));
        // QFileDialog declares accept() protected, while QDialog has it public; the call is
        // virtual, so the file dialog's own checks still run.
        static_cast<QDialog*>(dialog)->accept();    // as the open button does
        if (dialog->isVisible()) dialog->reject();  // refused: let the test fail, not hang
    });
    const auto chosen = prompts.openFile(nullptr, QStringLiteral("白板文件(*.wbf)|*.wbf"), QStringLiteral("wbf"));
    EXPECT_EQ(chosen, dir.filePath(QStringLiteral("lesson.wbf")));
    EXPECT_EQ(filters, QStringList{QStringLiteral("白板文件(*.wbf)")});
}

TEST_F(PromptsOnScreen, AMessageHasNoIconAndTheBoardTakesTheKeyboardBackAfterIt) {
    // Starts as an icon the box must not have, so the check below also fails if the lambda never
    // ran.
    QMessageBox::Icon icon = QMessageBox::Information;
    QWidget* parent = nullptr;
    whenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        icon = box->icon();
        parent = box->parentWidget();
        EXPECT_TRUE(platform.foregroundAsked.empty()) << "not while it is open";
        box->accept();
    });
    prompts.message(nullptr, QStringLiteral("提示"), QStringLiteral("区域截图已复制到剪切板中"));
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(parent, &owner);
    EXPECT_EQ(platform.foregroundAsked, std::vector<WindowId>{kBoard});
}

// Each case opens a fresh box, answers it by button text or by key, and compares the answer
// together with what was copied from the box while it was open.
TEST_F(PromptsOnScreen, TheQuestionWhetherToSaveAnswersWithTheButtonPressed) {
    using Choice = Prompts::SaveChoice;
    struct Case {
        const char* press;  // a button's text, or a key
        Choice choice;
    };
    const Case cases[] = {
        {"保存", Choice::Save}, {"不保存", Choice::DontSave}, {"取消", Choice::Cancel},
        {"Escape", Choice::Cancel}, {"Return", Choice::Save},  // 保存 is the default button
    };
    for (const auto& c : cases) {
        // The fake keeps adding requests, so without this the second case would see two board ids
        // instead of one.
        platform.foregroundAsked.clear();
        QStringList buttons;
        QWidget* parent = nullptr;
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::Information;
        whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            parent = box->parentWidget();
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
            const QString press = QString::fromUtf8(c.press);
            if (press == QStringLiteral("Escape") || press == QStringLiteral("Return")) {
                // Sent straight to the box and handled before sendEvent returns, so the visibility
                // check below already sees the outcome.
                QKeyEvent key(QEvent::KeyPress, press == QStringLiteral("Escape") ? Qt::Key_Escape : Qt::Key_Return,
                              Qt::NoModifier);
                QApplication::sendEvent(box, &key);
            } else {
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == press) b->click();
            }
            if (box->isVisible()) box->reject();  // not answered: let the test fail, not hang
        });
        const Choice answered = prompts.askToSave(&owner, QStringLiteral("提示"), QStringLiteral("是否保存？"));
        EXPECT_EQ(answered, c.choice) << c.press;
        // Both lists are sorted, so the test fixes which buttons there are but not their order.
        buttons.sort();
        QStringList want{QStringLiteral("保存"), QStringLiteral("不保存"), QStringLiteral("取消")};
        want.sort();
        EXPECT_EQ(buttons, want) << c.press;
        EXPECT_EQ(parent, &owner) << c.press;
        EXPECT_EQ(title, QStringLiteral("提示"));
        EXPECT_EQ(text, QStringLiteral("是否保存？"));
        EXPECT_EQ(icon, QMessageBox::NoIcon);
        EXPECT_EQ(platform.foregroundAsked, std::vector<WindowId>{kBoard}) << c.press;
    }
}

// Cancelling must yield an empty result where the prompt has one, and must still hand the keyboard
// back exactly once.
TEST_F(PromptsOnScreen, EveryDialogCancelledGivesTheKeyboardBackToTheBoard) {
    const std::vector<std::pair<const char*, std::function<void()>>> dialogs{
        {"font", [&] { EXPECT_FALSE(prompts.chooseFont(QFont(), clRed)); }},
        {"colour", [&] { EXPECT_FALSE(prompts.chooseColor(clBlack)); }},
        {"open", [&] { EXPECT_FALSE(prompts.openFile(&owner, QStringLiteral("*.png|*.png"), QString())); }},
        {"save",
         [&] {
             EXPECT_FALSE(prompts.saveFile(&owner, QStringLiteral("白板文件(*.wbf)|*.wbf"), QStringLiteral("wbf")));
         }},
        {"error", [&] { prompts.applicationError(QStringLiteral("'x' is not a valid integer value")); }},
    };
    for (const auto& [name, ask] : dialogs) {
        platform.foregroundAsked.clear();
        QWidget* parent = nullptr;
        whenModal([&](QWidget* w) {
            parent = w->parentWidget();
            // Holds for every prompt in the table only because each one shows a QDialog; a prompt
            // built on another widget would make this cast invalid.
            static_cast<QDialog*>(w)->reject();
        });
        ask();
        EXPECT_EQ(parent, &owner) << name;
        EXPECT_EQ(platform.foregroundAsked, std::vector<WindowId>{kBoard}) << name;
    }
}

// Two event loops are nested: the timer runs inside capture.exec(), and the message opens its own
// loop within that. With no owner passed, the open modal window is expected as parent ahead of the
// default owner, and it gets the keyboard although a board is shown.
TEST_F(PromptsOnScreen, AMessageOverAModalWindowGivesTheKeyboardBackToThatWindow) {
    QDialog capture;
    std::vector<WindowId> asked;
    WindowId captureId = 0;
    QWidget* parent = nullptr;
    QTimer::singleShot(0, [&] {
        captureId = capture.winId();
        whenModal([&](QWidget* w) {
            parent = w->parentWidget();
            static_cast<QDialog*>(w)->accept();
        });
        prompts.message(nullptr, QStringLiteral("提示"), QStringLiteral("剪贴板中没有图片!"));
        // Copied before `capture` closes, so that nothing requested afterwards can mix in.
        asked = platform.foregroundAsked;
        // Ends capture.exec(); without it the test would never return.
        capture.accept();
    });
    capture.exec();
    EXPECT_EQ(parent, &capture);
    EXPECT_EQ(asked, std::vector<WindowId>{captureId});
}

// Even with an owner passed, no window is brought forward when the platform reports no board.
TEST_F(PromptsOnScreen, NoBoardUpLeavesTheKeyboardAlone) {
    platform.shownWindows.clear();
    whenModal([](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    prompts.message(&owner, QStringLiteral("关于"), QStringLiteral("Kivo"));
    EXPECT_TRUE(platform.foregroundAsked.empty());
}

}  // namespace
