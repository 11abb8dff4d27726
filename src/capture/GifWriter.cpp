/*
 * Reduces a picture to an indexed copy and encodes that as a GIF through giflib. A picture of at
 * most 256 colours keeps them; otherwise a coarse histogram is cut into boxes, each box gives one
 * palette entry, and the pixels are mapped to the nearest entry. The histogram is filled once and
 * then only read, by the splitting and by the averaging. The writer turns the palette into a
 * giflib colour map, which must live until the encoding callback has returned.
 */
#include "capture/GifWriter.h"

#include <gif_lib.h>

#include <QIODevice>
#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "capture/ImageSaving.h"

namespace kivo {

namespace {

constexpr int kBits = 5;  // histogram cells of 5 bits per channel
constexpr int kSide = 1 << kBits;

// Red takes the top five bits, then green, then blue: (255, 128, 64) becomes 31, 16, 8 and so cell
// 31 * 1024 + 16 * 32 + 8 = 32264.
int cellOf(QRgb c) { return ((qRed(c) >> 3) << (2 * kBits)) | ((qGreen(c) >> 3) << kBits) | (qBlue(c) >> 3); }

// The sums hold full 8-bit channel values, so a palette entry can be finer than the 8-level step
// of a cell.
struct Cell {
    std::uint32_t count = 0;
    std::uint64_t r = 0, g = 0, b = 0;
};

struct Box {
    int lo[3], hi[3];  // inclusive cell bounds per channel
    std::uint64_t count = 0;
};

int cellIndex(int r, int g, int b) { return (r << (2 * kBits)) | (g << kBits) | b; }

// Tightens the box to its populated cells and counts its pixels.
void shrink(Box& box, const std::vector<Cell>& hist) {
    // The bounds start inside out, so the first populated cell sets both ends.
    int lo[3] = {kSide, kSide, kSide}, hi[3] = {-1, -1, -1};
    std::uint64_t count = 0;
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                const std::uint32_t n = hist[std::size_t(cellIndex(r, g, b))].count;
                if (!n) continue;
                count += n;
                const int v[3] = {r, g, b};
                for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], v[i]), hi[i] = std::max(hi[i], v[i]);
            }
    box.count = count;
    // An empty box keeps its old bounds; the inside-out ones must not be copied into it.
    if (count == 0) return;
    std::copy(lo, lo + 3, box.lo);
    std::copy(hi, hi + 3, box.hi);
}

// The channel to split along: the longest side, green weighted as the eye weights it.
int longestAxis(const Box& box) {
    static constexpr int weight[3] = {3, 4, 2};
    int best = 0, bestLen = -1;
    for (int i = 0; i < 3; ++i) {
        const int len = (box.hi[i] - box.lo[i]) * weight[i];
        // Strictly greater, so a tie goes to the earlier channel. A green side of 10 steps (40)
        // beats a red one of 13 (39).
        if (len > bestLen) best = i, bestLen = len;
    }
    return best;
}

bool splitBox(const Box& box, const std::vector<Cell>& hist, Box& a, Box& b) {
    const int axis = longestAxis(box);
    // If even the longest side is one cell wide, the whole box is a single cell and cannot be cut.
    if (box.hi[axis] == box.lo[axis]) return false;
    // Pixel count on each plane along the axis, then the plane where half the pixels lie.
    std::vector<std::uint64_t> plane(kSide, 0);
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int bl = box.lo[2]; bl <= box.hi[2]; ++bl) {
                const int v[3] = {r, g, bl};
                plane[std::size_t(v[axis])] += hist[std::size_t(cellIndex(r, g, bl))].count;
            }
    std::uint64_t seen = 0;
    int cut = box.lo[axis];
    // Stops before the last plane so that the second half keeps at least one. With planes of 10, 5
    // and 85 pixels the half is never reached, and the cut falls after the second plane.
    for (int p = box.lo[axis]; p < box.hi[axis]; ++p) {
        seen += plane[std::size_t(p)];
        cut = p;
        if (seen * 2 >= box.count) break;
    }
    a = box, b = box;
    a.hi[axis] = cut;
    b.lo[axis] = cut + 1;
    shrink(a, hist);
    shrink(b, hist);
    return a.count && b.count;
}

QImage exactPalette(const QImage& rgb, const std::unordered_map<QRgb, int>& colours) {
    QImage out(rgb.size(), QImage::Format_Indexed8);
    QList<QRgb> table(qsizetype(colours.size()));
    // The map's indices run from 0 without gaps, so each table slot is filled exactly once.
    for (const auto& [c, i] : colours) table[i] = c;
    out.setColorTable(table);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* line = out.scanLine(y);
        // The keys were stored with full alpha, so the pixel needs the same bits set or at() would
        // throw.
        for (int x = 0; x < rgb.width(); ++x) line[x] = uchar(colours.at(in[x] | 0xFF000000u));
    }
    return out;
}

}  // namespace

QImage quantizeTo256(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull()) return {};

    // Few colours: keep them exactly, as a screenshot of plain windows usually has.
    std::unordered_map<QRgb, int> colours;
    bool few = true;
    for (int y = 0; y < rgb.height() && few; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = in[x] | 0xFF000000u;
            // The size is read before the insertion, so the first colour gets index 0. The 257th
            // distinct colour ends the scan; exactly 256 still count as few.
            if (colours.try_emplace(c, int(colours.size())).second && colours.size() > 256) {
                few = false;
                break;
            }
        }
    }
    if (few) return exactPalette(rgb, colours);

    std::vector<Cell> hist(std::size_t(kSide * kSide * kSide));
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            Cell& c = hist[std::size_t(cellOf(in[x]))];
            ++c.count;
            c.r += qRed(in[x]), c.g += qGreen(in[x]), c.b += qBlue(in[x]);
        }
    }

    // Median cut: split the box whose pixels spread most until there are 256.
    std::vector<Box> boxes(1, Box{{0, 0, 0}, {kSide - 1, kSide - 1, kSide - 1}, 0});
    // Needed before the loop: with its count still 0 the first box would score 0 and never be
    // picked.
    shrink(boxes[0], hist);
    std::vector<bool> done(1, false);
    while (boxes.size() < 256) {
        int pick = -1;
        double best = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (done[i]) continue;
            const Box& b = boxes[i];
            const int axis = longestAxis(b);
            // Pixels times side length: 1000 pixels over 3 steps (3000) go before 2000 over 1
            // step. A single-cell box scores 0 and is never picked, so the palette may end up with
            // fewer than 256 entries.
            const double score = double(b.count) * (b.hi[axis] - b.lo[axis]);
            if (score > best) best = score, pick = int(i);
        }
        if (pick < 0) break;
        Box a, b;
        if (!splitBox(boxes[std::size_t(pick)], hist, a, b)) {
            done[std::size_t(pick)] = true;
            continue;
        }
        // One half replaces its parent and the other is appended, with done growing in step, since
        // both vectors share their indices.
        boxes[std::size_t(pick)] = a;
        boxes.push_back(b);
        done.push_back(false);
    }

    // Each entry is the mean of the pixels in its box.
    QList<QRgb> table;
    for (const Box& box : boxes) {
        std::uint64_t n = 0, r = 0, g = 0, b = 0;
        for (int cr = box.lo[0]; cr <= box.hi[0]; ++cr)
            for (int cg = box.lo[1]; cg <= box.hi[1]; ++cg)
                for (int cb = box.lo[2]; cb <= box.hi[2]; ++cb) {
                    const Cell& c = hist[std::size_t(cellIndex(cr, cg, cb))];
                    n += c.count, r += c.r, g += c.g, b += c.b;
                }
        // Adding n / 2 rounds to the nearest value: a sum of 8 over 3 pixels gives 9 / 3 = 3, not
        // 2.
        if (n) table.push_back(qRgb(int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n)));
    }

    // Nearest entry per colour at 6 bits a channel, looked up once and remembered.
    std::vector<std::int16_t> nearest(std::size_t(1) << 18, -1);
    auto lookup = [&](QRgb c) {
        const std::size_t key = std::size_t(((qRed(c) >> 2) << 12) | ((qGreen(c) >> 2) << 6) | (qBlue(c) >> 2));
        std::int16_t& slot = nearest[key];
        if (slot < 0) {
            // The middle of the 4-level step stands for all its colours: 200 to 203 become 202.
            // The remembered entry thus does not depend on which pixel asked first.
            const int r = (qRed(c) & ~3) | 2, g = (qGreen(c) & ~3) | 2, b = (qBlue(c) & ~3) | 2;
            int bestDist = INT32_MAX;
            for (qsizetype i = 0; i < table.size(); ++i) {
                const int dr = qRed(table[i]) - r, dg = qGreen(table[i]) - g, db = qBlue(table[i]) - b;
                // The same channel weights as in longestAxis; the lower index wins a tie.
                const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                if (d < bestDist) bestDist = d, slot = std::int16_t(i);
            }
        }
        return uchar(slot);
    };
    QImage out(rgb.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* line = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) line[x] = lookup(in[x]);
    }
    return out;
}

namespace {

// giflib hands over its output here, with the device in UserData. A count other than length, such
// as the device's -1, tells it that the write failed.
int writeToDevice(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* device = static_cast<QIODevice*>(gif->UserData);
    return int(device->write(reinterpret_cast<const char*>(bytes), length));
}

bool encodeGif(const QImage& indexed, ColorMapObject* map, QIODevice& device) {
    int error = 0;
    GifFileType* gif = EGifOpen(&device, &writeToDevice, &error);
    if (!gif) return false;
    bool ok = EGifPutScreenDesc(gif, indexed.width(), indexed.height(), map->BitsPerPixel, 0, map) == GIF_OK;
    // No colour map of its own, so the image uses the one given with the screen description, which
    // has to be written first.
    if (ok) ok = EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
    std::vector<GifPixelType> row(std::size_t(indexed.width()));
    for (int y = 0; ok && y < indexed.height(); ++y) {
        // EGifPutLine wants a writable row, while the scan line is const.
        std::copy_n(indexed.constScanLine(y), indexed.width(), row.begin());
        ok = EGifPutLine(gif, row.data(), indexed.width()) == GIF_OK;
    }
    // Closes after a failed step too, to release the encoder. Closing also writes the end of the
    // file, so its failure fails the whole picture.
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    return ok;
}

}  // namespace

bool writeGif(const QImage& picture, const QString& path) {
    // GIF stores each side in 16 bits, so 65535 is the largest that fits.
    if (picture.isNull() || picture.width() > 0xFFFF || picture.height() > 0xFFFF) return false;
    const QImage indexed = quantizeTo256(picture);
    const QList<QRgb> table = indexed.colorTable();
    // The colour map's size is a power of two; the unused entries stay black.
    int mapSize = 2;
    while (mapSize < table.size()) mapSize *= 2;
    // A table of 5 colours, for example, gets 8 entries.
    std::vector<GifColorType> entries(std::size_t(mapSize), GifColorType{0, 0, 0});
    for (qsizetype i = 0; i < table.size(); ++i)
        entries[std::size_t(i)] = {GifByteType(qRed(table[i])), GifByteType(qGreen(table[i])),
                                   GifByteType(qBlue(table[i]))};
    ColorMapObject* map = GifMakeMapObject(mapSize, entries.data());
    if (!map) return false;
    // Through the same writer as the other formats: same file mode, nothing left on failure.
    const bool ok = writeWhole(path, [&](QIODevice& device) { return encodeGif(indexed, map, device); });
    // Freed whether or not the write succeeded, and only after writeWhole has returned, as the
    // callback uses the map.
    GifFreeMapObject(map);
    return ok;
}

}  // namespace kivo
