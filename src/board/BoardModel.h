#pragma once
// The board without its window: the page and snapshot bitmaps, the four layers and
// the shared drawing state. The window shows what this holds and repaints what it reports.
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

#include "board/Composition.h"
#include "core/Colors.h"
#include "tools/Tools.h"

namespace kivo {

class Platform;

// Board-wide state that the tools, pages and countdown share.
struct BoardState {
    ToolId CurrentTool = ToolId::None;
    ToolId DrawState = ToolId::None;  // the tool whose gesture the held button makes
    QPoint StartPoint;
    QPoint LastPoint;
    bool CtrlLineMode = false;
    QList<QPoint> PolygonPoints;
    int PolygonCount = 0;
    int CountdownSeconds = 0;
};

// A bitmap filled white: a blank page or an empty see-through layer.
QImage blankBitmap(const QSize& size);

// `image` at `size` with its pixels where they were: cropped, or padded with white.
QImage fittedBitmap(const QImage& image, const QSize& size);

// `picture` as a page on a board of `board` size: a larger page keeps its own size, a smaller
// one is padded white up to the board's (drawing needs the whole board).
QImage pageBitmap(const QImage& picture, const QSize& board);

// What a desktop snapshot's alpha byte holds.
enum class SnapshotAlpha {
    Opaque,     // 0xFF in every pixel, as any reader of a Format_RGB32 picture may expect
    AsGrabbed,  // whatever the grab left (see Platform::lendDesktopPixels); the board's layers
                // ignore it, and BoardModel sets it once something else reads the snapshot
};

// Copies the desktop into a bitmap of `size`, scaling when the desktop's physical
// resolution differs; `reuse` lends its pixels when nothing else shares them. Returns a
// null image when the desktop cannot be read. A scaled snapshot is always opaque.
QImage grabDesktop(Platform& platform, const QSize& size, QImage reuse = {},
                   SnapshotAlpha alpha = SnapshotAlpha::Opaque);
// The same for `area` of the desktop (device pixels, one monitor's say) instead of all of it.
QImage grabDesktopArea(Platform& platform, const QRect& area, const QSize& size, QImage reuse = {},
                       SnapshotAlpha alpha = SnapshotAlpha::Opaque);

class BoardModel {
public:
    // Holds no screen-sized pixels yet: they come into being when the board needs them.
    explicit BoardModel(const QSize& screenSize);

    QSize size() const { return size_; }
    QRect rect() const { return {QPoint(0, 0), size_}; }
    // Follows a screen of another size: the page keeps all its ink where it was, padded white
    // when the board grows past it (a smaller board shows its top-left part); the overlay is
    // dropped; the next snapshot has the new size.
    void resize(const QSize& screenSize);
    // The monitor the board stands on, in the desktop's device pixels: the board takes its
    // size, and snapshots are of it. Until it is set they are of the whole desktop.
    void setScreenArea(const QRect& area);
    QRect screenArea() const { return area_; }

    // Bitmaps owned by the board. PageBitmap is null until the board first needs a page;
    // a null page reads as a blank one. The page is at least the board's size, and larger
    // when it came so from a file or the board has shrunk since: the board shows its top-left
    // part, and drawing changes only that part.
    QImage PageBitmap;
    QImage ScreenBitmap;

    // A desktop snapshot into ScreenBitmap, black when the desktop cannot be read. The board
    // coming up takes it AsGrabbed: its layers need no pass over the whole screen first.
    // False when the desktop could not be read: the snapshot is then a white page.
    bool takeSnapshot(Platform& platform, SnapshotAlpha alpha = SnapshotAlpha::Opaque);
    // What the board shows, its layers composed, into ScreenBitmap: the picture of the screen
    // while the board is up, whatever other windows the window system has stacked since.
    // Live over the desktop the layers go over ScreenBitmap, a snapshot taken just before.
    void takeBoardPicture();
    // ScreenBitmap, opaque: what every reader but the board's layers must use.
    const QImage& snapshot() const;

    // The page to draw on, made (blank, at the board's size) when there is none.
    QImage& page();
    // Replaces the page, a stored one say, and shows all of it at once.
    void setPage(QImage picture);
    // Keeps a painter on the page to what the board shows, when the page reaches beyond it.
    void limitToBoard(QPainter& painter) const;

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
    // Opaque, as snapshot().
    const QImage& background() const;

    // Live over the desktop: no background at all, the window shows what lies behind it.
    void setLiveDesktop(bool live);
    bool liveDesktop() const { return live_; }
    // The page may hold translucent ink from now on (see SeeThroughLayer::translucent).
    void pageTakesTranslucentInk() { pageTranslucent_ = true; }

    TColor color() const { return color_; }
    void setColor(TColor color);

    bool gridVisible() const { return gridVisible_; }
    void setGridVisible(bool visible);
    // The grid's ink as DrawGrid last drew it; 0 (transparent) before the first drawing.
    QRgb gridInk() const { return gridInk_; }

    bool pageShown() const { return pageShown_; }
    // Where the page shown may differ from white (page coordinates); empty when it is blank.
    QRect pageInked() const { return pageShown_ ? pageInked_ : QRect(); }
    // ClearPage left the page layer without a picture and nothing has been published since
    // (at start the layer holds a white picture instead).
    bool pageLayerEmpty() const { return pageCleared_; }

    // Overlay Image_temp: previews and marks. It keeps pixels only around what it shows.
    // overlayCovering() makes them reach over `area` (board coordinates) and returns them;
    // their pixel (0, 0) is the board's overlayOrigin(). Draw, then report the area.
    QImage& overlayCovering(const QRect& area);
    QPoint overlayOrigin() const { return overlayOrigin_; }
    // Draws into the overlay with a painter in board coordinates and reports `area`.
    void paintOverlay(const QRect& area, const std::function<void(QPainter&)>& draw);
    void overlayChanged(const QRect& area);
    void clearOverlay();
    QRgb overlayPixel(int x, int y) const;  // white where the overlay keeps nothing
    bool overlayBlank() const;

    LayerStack layers() const;

private:
    void notify(const QRect& area);
    // Sets the alpha byte of `image` when it is a snapshot taken AsGrabbed.
    void settle(const QImage& image) const;
    // Forgets snapshots taken AsGrabbed that neither ScreenBitmap nor the background holds.
    void forgetUnheld();
    QRect pageRect() const;  // the page's own area, at least the board

    QSize size_;
    QRect area_;  // null: the whole desktop
    QImage background_;
    TColor color_ = clBtnFace;
    QRgb gridInk_ = 0;
    bool gridVisible_ = false;
    bool pageShown_ = false;  // the page layer starts as a white, see-through picture
    bool pageCleared_ = false;
    bool live_ = false;
    // Once set it stays: undo may bring such ink back onto any page shown.
    bool pageTranslucent_ = false;
    QRect pageInked_;  // page coordinates, beyond the board too; outside it the page is white
    QImage overlay_;   // null until something is previewed
    QPoint overlayOrigin_;
    QRect overlayInked_;
    // Cache keys of the snapshots whose alpha byte is still as grabbed. Settling keeps the
    // key: every copy shares the pixels, which mean the same before and after.
    mutable std::vector<qint64> unsettled_;
};

}  // namespace kivo
