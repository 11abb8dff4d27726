#include "imaging/MetafileLimits.h"

#include <algorithm>
#include <cmath>

#include "imaging/PictureDecoding.h"

namespace kivo::picture {

namespace {

// What the records ask for, as far as the walk went.
struct Demands {
    std::optional<DecodedPicture> refused;  // a limit passed on the way
    std::int64_t widestPen = 0;             // in the file's logical units
    double largestExtent = 0;               // the diagonal of its largest logical frame or window
};

DecodedPicture refusal(PictureFault kind, std::int64_t found, std::int64_t limit, QSize size = {}) {
    DecodedPicture d = fault(kind, size);
    d.found = found;
    d.limit = limit;
    return d;
}

// Counts records and saved states as the walk meets them.
class Walk {
public:
    explicit Walk(std::int64_t pixelLimit) : pixelLimit_(pixelLimit) {}
    bool record() {
        if (++records_ <= kMaxMetafileRecords) return true;
        demands.refused = refusal(PictureFault::TooManyRecords, records_, kMaxMetafileRecords);
        return false;
    }
    bool save() {
        if (++states_ <= kMaxMetafileSavedStates) return true;
        demands.refused = refusal(PictureFault::TooManySavedStates, states_, kMaxMetafileSavedStates);
        return false;
    }
    // A negative level counts back from the last saved state, a positive one is absolute.
    void restore(std::int64_t level) {
        if (level < 0)
            states_ = std::max<std::int64_t>(0, states_ + level);
        else if (level > 0 && level <= states_)
            states_ = level - 1;
    }
    void pen(std::int64_t width) { demands.widestPen = std::max(demands.widestPen, std::abs(width)); }
    void extent(double w, double h) { demands.largestExtent = std::max(demands.largestExtent, std::hypot(w, h)); }
    // A bitmap's header at `at`, if it lies inside `data`: its pixels count as the frame's do.
    bool bitmap(const QByteArray& data, qsizetype at, qsizetype end) {
        if (at < 0 || at + 12 > end || end > data.size()) return true;
        const std::uint32_t header = u32(data, at);
        std::int64_t w = 0, h = 0;
        if (header == 12) {
            w = u16(data, at + 4);
            h = u16(data, at + 6);
        } else if (header >= 40 && at + 12 <= end) {
            w = std::abs(std::int64_t(i32(data, at + 4)));
            h = std::abs(std::int64_t(i32(data, at + 8)));
        }
        if (w * h <= pixelLimit_) return true;
        demands.refused =
            refusal(PictureFault::BitmapTooLarge, w * h, pixelLimit_,
                    QSize(int(std::min<std::int64_t>(w, INT32_MAX)), int(std::min<std::int64_t>(h, INT32_MAX))));
        return false;
    }

    Demands demands;

private:
    std::int64_t pixelLimit_;
    std::int64_t records_ = 0;
    std::int64_t states_ = 0;
};

Demands wmfDemands(const QByteArray& data, std::int64_t pixelLimit) {
    Walk walk(pixelLimit);
    if (data.size() >= kPlaceableSize && u32(data, 0) == kPlaceableKey)
        walk.extent(std::abs(double(i16(data, 10)) - i16(data, 6)), std::abs(double(i16(data, 12)) - i16(data, 8)));
    qsizetype at = firstWmfRecord(data);
    while (const auto record = wmfRecordAt(data, at)) {
        if (record->function == 0x0000 || !walk.record()) break;
        const qsizetype end = at + record->bytes;
        switch (record->function) {
            case 0x001E:  // SaveDC
                if (!walk.save()) return walk.demands;
                break;
            case 0x0127:  // RestoreDC
                if (record->bytes >= 8) walk.restore(i16(data, at + 6));
                break;
            case 0x02FA:  // CreatePenIndirect: style, then the width as a point
                if (record->bytes >= 10) walk.pen(i16(data, at + 8));
                break;
            case 0x020C:  // SetWindowExt: height, width
                if (record->bytes >= 10) walk.extent(std::abs(i16(data, at + 8)), std::abs(i16(data, at + 6)));
                break;
            default:
                if (const qsizetype dib = wmfBitmapOffset(data, *record); dib && !walk.bitmap(data, at + dib, end))
                    return walk.demands;
                break;
        }
        at = end;
    }
    return walk.demands;
}

Demands emfDemands(const QByteArray& data, std::int64_t pixelLimit) {
    Walk walk(pixelLimit);
    if (data.size() >= 40) {
        walk.extent(std::abs(double(i32(data, 16)) - i32(data, 8)), std::abs(double(i32(data, 20)) - i32(data, 12)));
        // The frame in hundredths of a millimetre: the finest of the fixed mapping modes.
        walk.extent(std::abs(double(i32(data, 32)) - i32(data, 24)), std::abs(double(i32(data, 36)) - i32(data, 28)));
    }
    qsizetype at = 0;
    while (at + 8 <= data.size()) {
        const std::uint32_t type = u32(data, at);
        const std::uint32_t size = u32(data, at + 4);
        if (size < 8 || size % 4 || size > std::uint64_t(data.size() - at)) break;
        if (type == 14 || !walk.record()) break;  // end of file
        const qsizetype end = at + qsizetype(size);
        // Where a record gives the offset of its bitmap's header, 0: it has none.
        qsizetype bitmapAt = 0;
        switch (type) {
            case 33:  // SaveDC
                if (!walk.save()) return walk.demands;
                break;
            case 34:  // RestoreDC
                if (size >= 12) walk.restore(i32(data, at + 8));
                break;
            case 38:  // CreatePen: handle, style, the width as a point
                if (size >= 28) walk.pen(i32(data, at + 16));
                break;
            case 95:  // ExtCreatePen: handle, bitmap, then style and width
                if (size >= 52) walk.pen(u32(data, at + 32));
                bitmapAt = 12;
                break;
            case 9:  // SetWindowExtEx
                if (size >= 16) walk.extent(std::abs(double(i32(data, at + 8))), std::abs(double(i32(data, at + 12))));
                break;
            case 76:
            case 77:
            case 78:
            case 79:
            case 114:
            case 116:  // the blits: BitBlt, StretchBlt, MaskBlt, PlgBlt, AlphaBlend, TransparentBlt
                bitmapAt = 84;
                break;
            case 80:
            case 81:  // SetDIBitsToDevice, StretchDIBits
                bitmapAt = 48;
                break;
            case 93:
            case 94:  // the pattern brushes
                bitmapAt = 16;
                break;
            default:
                break;
        }
        if (bitmapAt && bitmapAt + 8 <= size) {
            const std::uint32_t offset = u32(data, at + bitmapAt), length = u32(data, at + bitmapAt + 4);
            if (length && offset < size && !walk.bitmap(data, at + offset, end)) return walk.demands;
        }
        at = end;
    }
    return walk.demands;
}

}  // namespace

std::optional<DecodedPicture> refuseMetafile(const QByteArray& data, MetafileKind kind, std::optional<QSize> frame,
                                             int bytesPerPixel) {
    const std::int64_t pixelLimit = metafilePixelLimit(bytesPerPixel);
    const Demands demands = kind == MetafileKind::Emf ? emfDemands(data, pixelLimit) : wmfDemands(data, pixelLimit);
    if (demands.refused) return demands.refused;
    if (frame && std::int64_t(frame->width()) * frame->height() > pixelLimit)
        return refusal(PictureFault::DrawingTooLarge, std::int64_t(frame->width()) * frame->height(), pixelLimit,
                       *frame);
    // A pen wider than the picture's diagonal covers all of it from anywhere inside: a real
    // drawing has none. Refused rather than narrowed, so that no system draws it differently
    // from another; libwmf draws one point by point, seconds for a single stroke. Against the
    // largest of the picture's logical frames, so that no mapping mode makes a fair pen look
    // too wide; without any, against the frame's pixels (a plain WMF draws in pixels).
    double extent = demands.largestExtent;
    if (extent <= 0 && frame) extent = std::hypot(frame->width(), frame->height());
    if (extent > 0 && demands.widestPen > extent)
        return refusal(PictureFault::PenTooWide, demands.widestPen, std::llround(extent));
    return std::nullopt;
}

}  // namespace kivo::picture
