#pragma once
// What a tool may see of the board and ask of it. The board controller carries it out; a tool
// knows nothing else of the board, so a new tool cannot reach past it.
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

#include "board/BoardView.h"
#include "tools/Tools.h"

namespace kivo {

class Tool;
struct MouseState;

class ToolContext {
public:
    virtual ~ToolContext() = default;

    // The gesture under way: where its press was, and where the mouse was last seen.
    virtual QPoint gestureStart() const = 0;
    virtual QPoint gestureLast() const = 0;

    // Draws `tool` between two points with the pen: for good onto the page (within the area its
    // bounds report, as an undo step), or as a preview that replaces the overlay's.
    virtual void draw(Tool& tool, QPoint p1, QPoint p2, bool commit, int variant) = 0;
    // Draws `tool` between two points onto the overlay, keeping what the overlay shows.
    virtual void drawOnOverlay(Tool& tool, QPoint p1, QPoint p2) = 0;
    // Whitens `area` of the page, as one undo step unless a gesture is under way.
    virtual void fillWhite(const QRect& area) = 0;
    virtual void clearOverlay() = 0;

    // The pen width, or false (and the user told) when the width box holds no whole number.
    virtual bool readPenWidth(int& width) = 0;
    // Puts another width into the width box.
    virtual void setPenWidthText(const QString& text) = 0;

    // The polygon under way. The board's commands finish or drop it too, so it is the board's.
    virtual const QList<QPoint>& polygonPoints() const = 0;
    virtual void addPolygonPoint(QPoint at) = 0;
    virtual void dropPolygonPoints() = 0;
    // The ring that marks a corner on the overlay.
    virtual void markPolygonPoint(QPoint at) = 0;
    // Draws the polygon under way onto the page.
    virtual void commitPolygon() = 0;

    // The pencil stroke under way goes on as a straight line from where the mouse is.
    virtual void continueAsLine(const MouseState& m) = 0;
    // Whether the line under way is such a pencil stroke's rest.
    virtual bool lineFromPencil() const = 0;

    // The board's one idle timer: `tool`'s idle() runs `ms` after it starts, once no pen is
    // down; starting it again starts it over.
    virtual void startIdleTimer(Tool& tool, int ms) = 0;
    virtual void stopIdleTimer() = 0;
    // How long laser ink stays after the pen lifts, as the box holds it, in milliseconds; the
    // user is told when the box holds no number of seconds, and the first delay is used.
    virtual int laserDelay() = 0;

    virtual void selectTool(ToolId id) = 0;
    // Back to the desktop: the board goes, the toolbar folds.
    virtual void leaveBoard() = 0;
    // A message box with the program's caption, owned by no window.
    virtual void tellUser(const QString& text) = 0;

    // The screen's picture, taken now: the board's own while it is up.
    virtual const QImage& takeScreenPicture() = 0;
    // The picture takeScreenPicture took last.
    virtual const QImage& screenPicture() const = 0;
    // `area` of the frozen desktop under the board, without the board's ink.
    virtual QImage desktopPicture(const QRect& area) const = 0;
    virtual void putOnClipboard(const QImage& picture) = 0;

    // The window's boxes; without a window there are none, and asking for them does nothing.
    virtual void showEraserBox(const QRect& box) = 0;
    virtual void hideEraserBox() = 0;
    virtual std::optional<BoardView::TextBox> textBox() const = 0;
    virtual bool textBoxShown() const = 0;
    virtual void hideTextBox() = 0;
    virtual void placeTextBox(QPoint at) = 0;
};

}  // namespace kivo
