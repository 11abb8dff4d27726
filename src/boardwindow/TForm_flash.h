#pragma once
// The board window: a borderless window over the whole screen that freezes the desktop
// under the ink. It shows the board controller's model and hands it the mouse and the keys.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/InputHold.h"
#include "board/BoardController.h"
#include "board/BoardView.h"
#include "platform/Platform.h"

namespace kivo {

class BoardCanvas;
class HotkeyListener;
class OutlineShape;
class Prompts;

class TForm_flash final : public QWidget, private BoardView {
    Q_OBJECT
public:
    // `companion` is the window kept above the board (the toolbar).
    TForm_flash(Platform& platform, Prompts& prompts, BoardController& controller, QWidget* companion);
    ~TForm_flash() override;

    BoardController& controller() { return controller_; }
    BoardModel& model() { return controller_.model(); }
    BoardState& state() { return controller_.state(); }
    BoardPages& pages() { return controller_.pages(); }

    void ClearPage() { controller_.clearPage(); }
    void StorePage() { controller_.pages().StorePage(); }
    void TakeScreenSnapshot() { controller_.takeScreenSnapshot(); }
    bool ForceForeground(WindowId window);
    bool ShowBoard();
    // Raises the board (and the toolbar above it) and gives it the keyboard.
    bool bringToFront();
    // Shows the board on `screen`, moving it there when it is up on another monitor.
    bool ShowBoardOn(QScreen* screen);
    // The monitor the board is on, or comes up on next.
    QScreen* monitor() const;
    // Gives the keyboard back to the board when it is up, so that its keys work again.
    void takeKeyboard() override;

    // Keys: the global hotkeys, the countdown's tick and the board's own shortcuts.
    void WMHotKey(GlobalKey key);
    void Timer1Timer() { controller_.countdownTick(); }
    void FormKeyDown(int qtKey, Qt::KeyboardModifiers modifiers);

    // Runs `then` once other programs have redrawn what our just-hidden windows uncovered.
    // The wait returns to the event loop, but the user's input and the hotkeys are held back
    // until `then` has run, so nothing else happens in the middle of the command.
    void afterDesktopRepaint(std::function<void()> then) override;
    // The end of that wait: the timer's handler.
    void DesktopRepainted();

    void DrawShape(QPoint p1, QPoint p2, bool commit, int variant) { controller_.drawShape(p1, p2, commit, variant); }

    // The overlay's mouse handlers.
    void Image_tempMouseDown(const MouseState& m) { controller_.mousePressed(m); }
    void Image_tempMouseMove(const MouseState& m) { controller_.mouseMoved(m); }
    void Image_tempMouseUp(const MouseState& m) { controller_.mouseReleased(m); }

    // Children, by their designer names.
    BoardCanvas* Image_temp = nullptr;
    OutlineShape* Shape2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTimer* Timer1 = nullptr;        // the countdown's, the controller's own
    QTimer* RepaintTimer = nullptr;  // single shot, runs while a command waits for the desktop
    QLabel* LiveBadge = nullptr;     // at the top-right corner while clicks pass to the desktop
    QTimer* ForegroundTimer = nullptr;  // while clicks pass: keeps the board above what they bring forward

signals:
    // The board came up on this monitor.
    void shownOn(QScreen* screen);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void followController();
    void keepCompanionAbove();
    // Makes the page's pixels a little after the board's first picture since it came up.
    void preparePageSoon();
    void rememberKeyboardOwner();
    // Whether the window is one of this program's.
    static bool ours(WindowId window);
    // Ties the board above the program that has the keyboard, a full-screen one included.
    void stayAboveForeground();
    void FormDestroy();
    // Takes its monitor's place and size when they have changed since the board last came up.
    void followScreen();
    // A monitor unplugged: a board on it goes away; its ink stays in the pages.
    void screenRemoved(QScreen* screen);

    // The board as the controller sees it.
    bool boardShown() const override { return isVisible(); }
    bool showBoard() override { return ShowBoard(); }
    void hideBoard() override;
    TextBox textBox() const override;
    bool textBoxShown() const override;
    void hideTextBox() override;
    void placeTextBox(QPoint at) override;
    void showEraserBox(const QRect& box) override;
    void hideEraserBox() override;
    void putOnClipboard(const QImage& picture) override;
    bool setLiveMode(LiveMode mode) override;

    Platform& platform_;
    Prompts& prompts_;
    BoardController& controller_;
    QWidget* companion_;
    std::unique_ptr<HotkeyListener> hotkeys_;
    InputHold inputHold_;
    std::function<void()> afterRepaint_;
    std::vector<GlobalKey> heldHotkeys_;  // pressed while a command waited, run after it
    bool pageAfterPaint_ = false;         // the page's pixels are made once the board has painted
    QPointer<QScreen> monitor_;           // null: the primary
    QPointer<QScreen> placedOn_;          // where the board was last put
    WindowId keyboardOwner_ = 0;          // had the keyboard before the board came up
    WindowId tiedTo_ = 0;                 // the program the board is kept above while clicks pass
    bool liveHotkeyHeld_ = false;         // F10 is ours while clicks pass to the desktop
    bool seeThrough_ = false;             // made with an alpha channel: the desktop may show through
};

}  // namespace kivo
