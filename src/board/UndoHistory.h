#pragma once
// Undo and redo many steps deep. A step keeps only the pixels a gesture changed, before and
// after, packed with LZ4; the history of every page is bounded together by one memory budget,
// and past it the oldest steps go first.
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace kivo {

// The pixels of a step's tiles on one side of the change. A tile of one colour (a cleared
// page is mostly white) is kept as that colour. The others go by band, one tile row of the
// step each, its rows each across its tiles left to right, cut into blocks of a few rows. A
// block is its pixels as runs of one colour and stretches between them, packed with LZ4; or,
// when that does not shrink them (noise), the pixels as they are. Blocks unpack on their own
// threads, each small enough to stay in cache on its way to the page.
struct TilePixels {
    struct Block {
        int firstTile = 0, tileCount = 0;  // the band: tiles of one top and height, in the step's
        int top = 0, rows = 0;             // rows of the band's tiles, from their top
        int offset = 0, size = 0;          // in `packed`
        int raw = 0;                       // bytes unpacked; 0 when every tile of the band is solid
        bool stored = false;               // the pixels as they are, not packed
    };
    QByteArray packed;                  // the blocks one after the other
    std::int64_t packedRaw = 0;         // bytes of `packed` unpacked
    std::vector<std::uint32_t> colour;  // per tile: its one colour, when `solid`
    std::vector<std::uint8_t> solid;
    std::vector<Block> blocks;  // band by band, each band's from its top

    std::size_t cost() const { return std::size_t(packed.size()) + colour.size() * 5 + blocks.size() * sizeof(Block); }
};

// One gesture's change of a page: the tiles it touched, with their pixels before and after.
struct UndoStep {
    std::vector<QRect> tiles;  // disjoint, inside the page, row by row
    TilePixels before, after;
    QRect bounds;  // of all tiles

    std::size_t cost() const { return before.cost() + after.cost() + tiles.size() * sizeof(QRect) + 64; }
};

// Watches one gesture: before the gesture first draws into a tile, that tile's pixels are
// kept, so a stroke's start copies nothing of the page. finish() packs what changed.
class ChangeRecorder {
public:
    static constexpr int kTile = 64;

    bool active() const { return active_; }
    void begin();
    // Call before drawing into `area` of `page` (a 32-bit image).
    void aboutToChange(const QImage& page, const QRect& area);
    // The step from the kept pixels to the page as it is now; no tiles when nothing was touched.
    UndoStep finish(const QImage& page);
    void cancel();
    // Whether a tile that `area` touches is kept already.
    bool keepsAny(const QRect& area) const;
    // Takes over the tiles `other` keeps, as they were before it changed them; `other` ends
    // empty. Two strokes under way in one tile cannot be taken back apart, so they become one.
    void absorb(ChangeRecorder& other);

private:
    // A kept tile: where it is, and its pixels in the pool, rows kTile pixels apart.
    struct Kept {
        QRect rect;
        std::uint32_t* pixels;
    };
    void regrid(QSize size);
    std::uint32_t* slot(std::size_t index);
    void release();

    bool active_ = false;
    QSize size_;                       // of the page the grid is for
    int cols_ = 0, rows_ = 0;          // tiles across and down it
    std::vector<std::uint32_t> kept_;  // per tile of the grid, row by row: 1 + its index in `tiles_`, or 0
    std::vector<Kept> tiles_;          // in the order they were first touched
    QRect last_;                       // tiles (as columns and rows) all kept already: most calls fall in it
    // Tiles' pixels, 64 to a chunk: no allocation per tile, and kept for the next gesture.
    std::vector<std::unique_ptr<std::uint32_t[]>> chunks_;
};

class UndoHistory {
public:
    static constexpr std::size_t kDefaultBudget = std::size_t(64) << 20;

    explicit UndoHistory(std::size_t budget = kDefaultBudget) : budget_(budget) {}

    // A new step on `page`: its redo steps are gone. A step with no tiles changes nothing.
    void record(int page, UndoStep step);
    bool canUndo(int page) const;
    bool canRedo(int page) const;
    // Put the page back one step (or forward); the area changed, empty when there was no step.
    QRect undo(int page, QImage& image);
    QRect redo(int page, QImage& image);
    // Every page's history, as after loading a board file.
    void clear();

    std::size_t bytes() const { return bytes_; }
    std::size_t budget() const { return budget_; }
    std::size_t undoDepth(int page) const;
    std::size_t redoDepth(int page) const;

private:
    struct Entry {
        UndoStep step;
        std::uint64_t age;  // recording order over all pages
    };
    struct PageHistory {
        std::deque<Entry> undo;   // oldest first
        std::vector<Entry> redo;  // the next to redo last
    };
    void trim();
    void drop(std::vector<Entry>& entries);

    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::uint64_t nextAge_ = 0;
    std::map<int, PageHistory> pages_;
};

}  // namespace kivo
