#pragma once
// The board's one drawing routine: every stroke, shape, text, polygon, eraser preview,
// capture frame and magnified view, as a preview on the overlay or for good into the page.
#include <QFont>
#include <QPoint>
#include <QString>

#include "core/Colors.h"

namespace kivo {

class BoardModel;
class Prompts;

// What the renderer reads from the toolbar and the text box at every call.
class DrawingInputs {
public:
    virtual ~DrawingInputs() = default;
    virtual QString penWidthText() const = 0;
    virtual void setPenWidthText(const QString& text) = 0;
    virtual TColor penColor() const = 0;
    virtual void enableUndo() = 0;

    struct TextBox {
        QString text;
        QPoint topLeft;
        QFont font;
    };
    virtual TextBox textBox() const = 0;
};

// Ink chosen as pure white is drawn in this near-white, which is not see-through.
inline constexpr QRgb kVisibleWhite = 0xFFFFFAFAu;

class ShapeRenderer {
public:
    ShapeRenderer(BoardModel& board, DrawingInputs& inputs, Prompts& prompts);

    // variant: 0 plain, 1 the Ctrl form, 2 the Alt form of the line.
    void DrawShape(QPoint p1, QPoint p2, bool commit, int variant);
    void CommitPolygon();

    // The pen width as the width box holds it, or nothing (and the user told) when the box
    // holds no whole number.
    bool readPenWidth(int& width);

private:
    BoardModel& board_;
    DrawingInputs& inputs_;
    Prompts& prompts_;
};

}  // namespace kivo
