#pragma once
// The board window: a borderless window over the whole screen that freezes the desktop
// under the ink.
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/InputHold.h"
#include "board/BoardModel.h"
#include "board/Pages.h"
#include "board/ShapeRenderer.h"
#include "board/ToolStateMachine.h"
#include "platform/Platform.h"

namespace kivo {

class BoardCanvas;
class HotkeyListener;
class OutlineShape;
class TForm_mupa;
class Prompts;

class TForm_flash final : public QWidget, private DrawingInputs, private GestureHost {
    Q_OBJECT
public:
    TForm_flash(Platform& platform, Prompts& prompts, TForm_mupa& toolbar);
    ~TForm_flash() override;

    BoardModel& model() { return model_; }
    BoardState& state() { return model_.state; }

    void ClearPage();
    void DrawGrid();

    // Pages: each command that moves to another page updates Label_page and turns undo off.
    BoardPages& pages() { return pages_; }
    void StorePage() { pages_.StorePage(); }
    void ShowPage(int i) { pages_.ShowPage(i); }
    void PreviousPage();
    void NextPage();
    void NewPage();

    // The board file, with ProgressBar1 showing KiB done. A failure changes no page and is
    // told in a message naming the file. While one runs, its progress steps let events
    // through, but the file and page commands wait: their buttons are off and they refuse.
    void SaveBoardFile(const QString& path);
    void LoadBoardFile(const QString& path);
    bool fileBusy() const { return fileBusy_; }
    void TakeScreenSnapshot();
    bool ForceForeground(WindowId window);
    bool ShowBoard();
    // Gives the keyboard back to the board when it is up, so that its keys work again.
    void takeKeyboard();

    // Keys: the global hotkeys, the countdown's tick and the board's own shortcuts.
    void WMHotKey(GlobalKey key);
    void Timer1Timer();
    void FormKeyDown(int qtKey);

    // Runs `then` once other programs have redrawn what our just-hidden windows uncovered.
    // The wait returns to the event loop, but the user's input and the hotkeys are held back
    // until `then` has run, so nothing else happens in the middle of the command.
    void afterDesktopRepaint(std::function<void()> then);
    // The end of that wait: the timer's handler.
    void DesktopRepainted();

    void DrawShape(QPoint p1, QPoint p2, bool commit, int variant) { renderer_.DrawShape(p1, p2, commit, variant); }
    void CommitPolygon() { renderer_.CommitPolygon(); }

    // The overlay's mouse handlers.
    void Image_tempMouseDown(const MouseState& m) { gestures_.Image_tempMouseDown(m); }
    void Image_tempMouseMove(const MouseState& m) { gestures_.Image_tempMouseMove(m); }
    void Image_tempMouseUp(const MouseState& m) { gestures_.Image_tempMouseUp(m); }

    // Drops an unfinished polygon and the grid it showed.
    void dropPolygon();
    void setOverlayCursor(const QCursor& cursor);

    // Children, by their designer names.
    BoardCanvas* Image_temp = nullptr;
    OutlineShape* Shape2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* RepaintTimer = nullptr;  // single shot, runs while a command waits for the desktop

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void keepToolbarAbove();
    void FormDestroy();
    // Takes the primary screen's size when it has changed since the board last came up.
    void followScreen();
    void pageMoved();
    void holdFileCommands(bool hold);

    // What the renderer reads from the toolbar and the text box.
    QString penWidthText() const override;
    void setPenWidthText(const QString& text) override;
    TColor penColor() const override;
    void enableUndo() override;
    TextBox textBox() const override;

    // What the gestures need of the windows.
    void clickToolButton(int number) override;
    bool textBoxShown() const override;
    void hideTextBox() override;
    void placeTextBox(QPoint at) override;
    void showEraserBox(const QRect& box) override;
    void hideEraserBox() override;
    void takeScreenSnapshot() override { TakeScreenSnapshot(); }
    void putOnClipboard(const QImage& picture) override;

    Platform& platform_;
    Prompts& prompts_;
    TForm_mupa& toolbar_;
    BoardModel model_;
    ShapeRenderer renderer_;
    ToolStateMachine gestures_;
    BoardPages pages_;
    bool fileBusy_ = false;
    std::unique_ptr<HotkeyListener> hotkeys_;
    InputHold inputHold_;
    std::function<void()> afterRepaint_;
    std::vector<GlobalKey> heldHotkeys_;  // pressed while a command waited, run after it
};

}  // namespace kivo
