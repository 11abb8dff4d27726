#include "board/UndoHistory.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace kivo {

namespace {

// Kept between calls: an undo at 4K should not pay for fresh memory every time.
std::vector<char>& scratch(std::size_t size) {
    thread_local std::vector<char> buffer;
    if (buffer.size() < size) buffer.resize(size);
    return buffer;
}

QByteArray pack(const char* raw, std::int64_t size) {
    if (size == 0) return {};
    if (size > LZ4_MAX_INPUT_SIZE) throw std::bad_alloc();
    const int bound = LZ4_compressBound(int(size));
    std::vector<char>& out = scratch(std::size_t(bound));
    const int packed = LZ4_compress_default(raw, out.data(), int(size), bound);
    if (packed <= 0) throw std::bad_alloc();
    return QByteArray(out.data(), packed);
}

// The one colour of a tile's pixels, if it has one. `row(y)` gives the tile's row y.
template <typename Row>
bool oneColour(const QRect& t, Row row, std::uint32_t& colour) {
    colour = row(0)[0];
    for (int y = 0; y < t.height(); ++y) {
        const std::uint32_t* p = row(y);
        for (int x = 0; x < t.width(); ++x)
            if (p[x] != colour) return false;
    }
    return true;
}

// Packs one side: `row(i, y)` gives row y of tile i.
template <typename Row>
TilePixels packSide(const std::vector<QRect>& tiles, Row row) {
    TilePixels side;
    side.colour.resize(tiles.size());
    side.solid.resize(tiles.size());
    std::vector<char> raw;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const QRect& t = tiles[i];
        auto rowOf = [&](int y) { return row(i, y); };
        if (oneColour(t, rowOf, side.colour[i])) {
            side.solid[i] = 1;
            continue;
        }
        const std::size_t rowBytes = std::size_t(t.width()) * 4;
        const std::size_t at = raw.size();
        raw.resize(at + rowBytes * std::size_t(t.height()));
        for (int y = 0; y < t.height(); ++y)
            std::memcpy(raw.data() + at + rowBytes * std::size_t(y), row(i, y), rowBytes);
    }
    side.packedRaw = std::int64_t(raw.size());
    side.packed = pack(raw.data(), side.packedRaw);
    return side;
}

// Writes one side of a step back into the page.
QRect scatter(const UndoStep& step, const TilePixels& side, QImage& page) {
    const char* in = nullptr;
    if (side.packedRaw > 0) {
        std::vector<char>& raw = scratch(std::size_t(side.packedRaw));
        const int got =
            LZ4_decompress_safe(side.packed.constData(), raw.data(), int(side.packed.size()), int(side.packedRaw));
        if (got != side.packedRaw) return {};
        in = raw.data();
    }
    QRect changed;
    for (std::size_t i = 0; i < step.tiles.size(); ++i) {
        const QRect& t = step.tiles[i];
        const std::size_t row = std::size_t(t.width()) * 4;
        // A page that has since become smaller (never in practice) takes what still fits.
        const bool fits = page.rect().contains(t);
        if (side.solid[i]) {
            if (!fits) continue;
            for (int y = t.top(); y <= t.bottom(); ++y) {
                auto* p = reinterpret_cast<std::uint32_t*>(page.scanLine(y)) + t.left();
                std::fill_n(p, t.width(), side.colour[i]);
            }
        } else {
            if (fits)
                for (int y = t.top(); y <= t.bottom(); ++y)
                    std::memcpy(page.scanLine(y) + std::size_t(t.left()) * 4, in + row * std::size_t(y - t.top()), row);
            in += row * std::size_t(t.height());
        }
        if (fits) changed |= t;
    }
    return changed;
}

}  // namespace

void ChangeRecorder::begin() {
    kept_.clear();
    active_ = true;
}

void ChangeRecorder::cancel() {
    kept_.clear();
    active_ = false;
}

void ChangeRecorder::aboutToChange(const QImage& page, const QRect& area) {
    if (!active_ || page.isNull() || page.depth() != 32) return;
    const QRect inside = area.intersected(page.rect());
    if (inside.isEmpty()) return;
    for (int row = inside.top() / kTile; row <= inside.bottom() / kTile; ++row) {
        for (int col = inside.left() / kTile; col <= inside.right() / kTile; ++col) {
            const auto [it, added] = kept_.try_emplace(key(col, row));
            if (!added) continue;
            const QRect tile = QRect(col * kTile, row * kTile, kTile, kTile).intersected(page.rect());
            it->second = page.copy(tile);
        }
    }
}

UndoStep ChangeRecorder::finish(const QImage& page) {
    UndoStep step;
    active_ = false;
    if (kept_.empty() || page.isNull()) {
        kept_.clear();
        return step;
    }
    std::vector<const QImage*> kept;
    for (const auto& [k, pixels] : kept_) {
        const int col = int(k & 0xffffffffu), row = int(k >> 32);
        const QRect tile(QPoint(col * kTile, row * kTile), pixels.size());
        if (!page.rect().contains(tile)) continue;
        // A tile drawn back to what it was (white ink on white) changed nothing.
        bool same = true;
        for (int y = 0; y < tile.height() && same; ++y)
            same =
                std::memcmp(pixels.constScanLine(y), page.constScanLine(tile.top() + y) + std::size_t(tile.left()) * 4,
                            std::size_t(tile.width()) * 4) == 0;
        if (same) continue;
        step.tiles.push_back(tile);
        step.bounds |= tile;
        kept.push_back(&pixels);
    }
    if (!step.tiles.empty()) {
        step.before = packSide(step.tiles, [&](std::size_t i, int y) {
            return reinterpret_cast<const std::uint32_t*>(kept[i]->constScanLine(y));
        });
        step.after = packSide(step.tiles, [&](std::size_t i, int y) {
            const QRect& t = step.tiles[i];
            return reinterpret_cast<const std::uint32_t*>(page.constScanLine(t.top() + y)) + t.left();
        });
    }
    kept_.clear();
    return step;
}

void UndoHistory::record(int page, UndoStep step) {
    if (step.tiles.empty()) return;
    PageHistory& h = pages_[page];
    drop(h.redo);
    if (step.cost() > budget_) {
        // It cannot be kept, and the steps before it no longer lead to the page as it is.
        std::vector<Entry> old(std::make_move_iterator(h.undo.begin()), std::make_move_iterator(h.undo.end()));
        h.undo.clear();
        drop(old);
        return;
    }
    bytes_ += step.cost();
    h.undo.push_back(Entry{std::move(step), nextAge_++});
    trim();
}

void UndoHistory::drop(std::vector<Entry>& entries) {
    for (const Entry& e : entries) bytes_ -= e.step.cost();
    entries.clear();
}

void UndoHistory::trim() {
    while (bytes_ > budget_) {
        // The oldest step of all pages goes first; a page's redo steps only when no page has
        // an undo step left, from the far end.
        PageHistory* oldest = nullptr;
        for (auto& [index, h] : pages_)
            if (!h.undo.empty() && (!oldest || h.undo.front().age < oldest->undo.front().age)) oldest = &h;
        if (oldest) {
            bytes_ -= oldest->undo.front().step.cost();
            oldest->undo.pop_front();
            continue;
        }
        bool dropped = false;
        for (auto& [index, h] : pages_)
            if (!h.redo.empty()) {
                bytes_ -= h.redo.front().step.cost();
                h.redo.erase(h.redo.begin());
                dropped = true;
                break;
            }
        if (!dropped) break;
    }
}

bool UndoHistory::canUndo(int page) const {
    const auto it = pages_.find(page);
    return it != pages_.end() && !it->second.undo.empty();
}

bool UndoHistory::canRedo(int page) const {
    const auto it = pages_.find(page);
    return it != pages_.end() && !it->second.redo.empty();
}

std::size_t UndoHistory::undoDepth(int page) const {
    const auto it = pages_.find(page);
    return it == pages_.end() ? 0 : it->second.undo.size();
}

std::size_t UndoHistory::redoDepth(int page) const {
    const auto it = pages_.find(page);
    return it == pages_.end() ? 0 : it->second.redo.size();
}

QRect UndoHistory::undo(int page, QImage& image) {
    const auto it = pages_.find(page);
    if (it == pages_.end() || it->second.undo.empty() || image.depth() != 32) return {};
    Entry e = std::move(it->second.undo.back());
    it->second.undo.pop_back();
    const QRect changed = scatter(e.step, e.step.before, image);
    it->second.redo.push_back(std::move(e));
    return changed;
}

QRect UndoHistory::redo(int page, QImage& image) {
    const auto it = pages_.find(page);
    if (it == pages_.end() || it->second.redo.empty() || image.depth() != 32) return {};
    Entry e = std::move(it->second.redo.back());
    it->second.redo.pop_back();
    const QRect changed = scatter(e.step, e.step.after, image);
    it->second.undo.push_back(std::move(e));
    return changed;
}

void UndoHistory::clear() {
    pages_.clear();
    bytes_ = 0;
}

}  // namespace kivo
