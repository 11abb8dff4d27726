#pragma once
// What the board controller asks of the window that shows the board.
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>

namespace kivo {

// How the board stands over the desktop: frozen under it, see-through over the live desktop
// taking the pen, or see-through letting every click and key pass to the desktop.
enum class LiveMode { Frozen, Drawing, PassThrough };

class BoardView {
public:
    virtual ~BoardView() = default;

    virtual bool boardShown() const = 0;
    // Freezes the desktop under the board and shows it; false when it could not take the keyboard.
    virtual bool showBoard() = 0;
    // Hides the board; a press the hiding cut short is finished as if released.
    virtual void hideBoard() = 0;
    // Gives the keyboard back to the board when it is up.
    virtual void takeKeyboard() = 0;
    // Runs `then` once other programs have redrawn what our hidden windows uncovered.
    virtual void afterDesktopRepaint(std::function<void()> then) = 0;

    // The text box the text tool types into.
    struct TextBox {
        QString text;
        QPoint topLeft;
        QFont font;
    };
    virtual TextBox textBox() const = 0;
    virtual bool textBoxShown() const = 0;
    virtual void hideTextBox() = 0;
    // Empties the box, puts its top-left corner at `at`, shows it with the keyboard focus.
    virtual void placeTextBox(QPoint at) = 0;

    // The box eraser's outline.
    virtual void showEraserBox(const QRect& box) = 0;
    virtual void hideEraserBox() = 0;

    virtual void putOnClipboard(const QImage& picture) = 0;

    // Shows the board in `mode`; false (nothing changed) when the desktop cannot show through.
    virtual bool setLiveMode(LiveMode mode) = 0;
};

}  // namespace kivo
