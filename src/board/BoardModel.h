#pragma once
// The board without its window: the page, undo and snapshot bitmaps, the four layers and
// the shared drawing state. The window shows what this holds and repaints what it reports.
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

#include "board/Composition.h"
#include "core/Colors.h"

namespace kivo {

class Platform;

// Board-wide state that the tools, pages and countdown share.
struct BoardState {
    QString CurrentTool;
    int DrawState = -1;
    QPoint StartPoint;
    QPoint LastPoint;
    QPoint BoxOrigin;
    bool CtrlLineMode = false;
    QList<QPoint> PolygonPoints;
    int PolygonCount = 0;
    int CountdownSeconds = 0;
};

// A full-size bitmap filled white: a blank page or an empty see-through layer.
QImage blankBitmap(const QSize& size);

// Draws the dotted reference grid into `layer` (cleared first); green on a black board.
// Returns the lines' rectangles.
std::vector<QRect> drawGridInto(QImage& layer, bool blackBoard);

// Copies the desktop into a bitmap of `size`, scaling when the desktop's physical
// resolution differs; `reuse` lends its pixels when nothing else shares them. Returns a
// null image when the desktop cannot be read.
QImage grabDesktop(Platform& platform, const QSize& size, QImage reuse = {});

class BoardModel {
public:
    explicit BoardModel(const QSize& screenSize);

    QSize size() const { return size_; }

    // Bitmaps owned by the board.
    QImage PageBitmap;
    QImage UndoBitmap;
    QImage ScreenBitmap;

    BoardState state;

    // Called with every area whose composed picture may have changed.
    std::function<void(const QRect&)> changed;

    // The page layer shows PageBitmap again; `area` is what the last drawing changed.
    void publish(const QRect& area);
    void ClearPage();
    void DrawGrid();

    // Background layer bgimg: the frozen desktop, or empty so the board colour shows.
    void setBackground(const QImage& picture);
    void clearBackground();
    const QImage& background() const { return background_; }

    TColor color() const { return color_; }
    void setColor(TColor color);

    bool gridVisible() const { return gridVisible_; }
    void setGridVisible(bool visible);
    const QImage& grid() const { return grid_; }

    bool pageShown() const { return pageShown_; }

    // Overlay Image_temp: previews and marks. Draw into it, then report the area.
    QImage& overlay() { return overlay_; }
    void overlayChanged(const QRect& area);
    void clearOverlay();

    LayerStack layers() const;

private:
    void notify(const QRect& area);

    QSize size_;
    QImage background_;
    TColor color_ = clBtnFace;
    QImage grid_;
    std::vector<QRect> gridLines_;
    bool gridVisible_ = false;
    bool pageShown_ = false;  // the page layer starts as a white, see-through picture
    QRect pageInked_;
    QImage overlay_;
    QRect overlayInked_;
};

}  // namespace kivo
