#pragma once
// Turns mouse gestures on the board into drawing, erasing, magnifying and capturing. Knows
// no widgets: what it needs of the windows goes through GestureHost.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

namespace kivo {

class BoardModel;
class ShapeRenderer;
class Prompts;

// The buttons and keys held at one mouse event; which button caused it is not looked at.
struct MouseState {
    QPoint pos;
    bool left = false;
    bool right = false;
    bool ctrl = false;
    bool alt = false;
};

class GestureHost {
public:
    virtual ~GestureHost() = default;
    // A click on a toolbar button, exactly as if the user had clicked it.
    virtual void clickToolButton(int number) = 0;
    virtual bool textBoxShown() const = 0;
    virtual void hideTextBox() = 0;
    // Empties the text box, puts its top-left corner at `at`, shows it with the keyboard focus.
    virtual void placeTextBox(QPoint at) = 0;
    virtual void showEraserBox(const QRect& box) = 0;
    virtual void hideEraserBox() = 0;
    virtual void takeScreenSnapshot() = 0;
    virtual void putOnClipboard(const QImage& picture) = 0;
    virtual void enableUndo() = 0;
};

class ToolStateMachine {
public:
    ToolStateMachine(BoardModel& board, ShapeRenderer& renderer, GestureHost& host, Prompts& prompts);

    void Image_tempMouseDown(const MouseState& m);
    void Image_tempMouseMove(const MouseState& m);
    void Image_tempMouseUp(const MouseState& m);

private:
    void undoCopy();
    void fillWhite(const QRect& area);
    void markPolygonPoint(QPoint at);
    void copyAreaToClipboard(QPoint releasePoint);

    BoardModel& board_;
    ShapeRenderer& renderer_;
    GestureHost& host_;
    Prompts& prompts_;
};

}  // namespace kivo
