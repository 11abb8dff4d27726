#pragma once
// The board window: a borderless window over the whole screen that freezes the desktop
// under the ink.
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "board/BoardModel.h"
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
    void TakeScreenSnapshot();
    bool ForceForeground(WindowId window);
    bool ShowBoard();

    // Keys: the global hotkeys, the countdown's tick and the board's own shortcuts.
    void WMHotKey(int virtualKey);
    void Timer1Timer();
    void FormKeyDown(int qtKey);

    // Lets other programs redraw what our just-hidden windows uncovered.
    void letDesktopRepaint();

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

private:
    void FormCreate();
    void FormDestroy();
    // Takes the primary screen's size when it has changed since the board last came up.
    void followScreen();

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
    TForm_mupa& toolbar_;
    BoardModel model_;
    ShapeRenderer renderer_;
    ToolStateMachine gestures_;
    std::unique_ptr<HotkeyListener> hotkeys_;
};

}  // namespace kivo
