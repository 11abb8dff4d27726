// Metafiles on desktops without Windows: EMF converted to SVG by libemf2svg and drawn by Qt Svg,
// WMF drawn by libwmf.
#include <QBuffer>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/gd.h>

#include "imaging/MetafileLimits.h"
#include "imaging/PictureDecoding.h"

namespace kivo::picture {

namespace {

// What each reader keeps for a pixel of the frame, for MetafileLimits. EMF: the picture drawn
// into (4 bytes), about as much again while the SVG renderer paints (a 14,000-pixel square
// peaked at 8 bytes a pixel), and the window's flattened copy (4).
constexpr int kEmfBytesPerPixel = 12;
// WMF: libwmf's bitmap (4), the PNG it writes (up to about 4 for a busy picture), the picture
// read back from it (4) and the window's copy (4).
constexpr int kWmfBytesPerPixel = 16;

// An SVG drawing at `size`, on a see-through picture.
DecodedPicture drawSvg(const QByteArray& svg, QSize size) {
    QSvgRenderer renderer;
    if (!renderer.load(svg)) return fault(PictureFault::Damaged, size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return fault(PictureFault::OutOfMemory, size);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return fine(std::move(image));
}

}  // namespace

// EMF: libemf2svg draws the records as SVG, whose viewport is the header's bounds, so the whole picture fills the size.
DecodedPicture readEmf(QByteArray data, const std::atomic<bool>* stop) {
    const auto frame = emfFrameSize(data);
    if (!frame) return fault(PictureFault::Damaged);
    const QSize size = *frame;
    if (auto refused = refuseMetafile(data, MetafileKind::Emf, size, kEmfBytesPerPixel)) return *refused;

    generatorOptions options{};
    options.svgDelimiter = true;
    char* out = nullptr;
    size_t outLength = 0;
    const int converted = emf2svg(data.data(), size_t(data.size()), &out, &outLength, &options);
    const std::unique_ptr<char, decltype(&std::free)> owned(out, &std::free);
    if (converted == 0 || !out || outLength == 0) return fault(PictureFault::Damaged, size);
    if (stopped(stop)) return fault(PictureFault::Cancelled);  // neither converter nor renderer can stop midway
    return drawSvg(QByteArray(out, qsizetype(outLength)), size);
}

namespace {

// libwmf, quiet, drawing into a bitmap of its own (its SVG output rounds colours to named ones).
struct WmfSession {
    wmfAPI* api = nullptr;
    explicit WmfSession(const std::atomic<bool>* stop = nullptr) {
        wmfAPI_Options options{};
        options.function = wmf_gd_function;
        const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
            if (api) wmf_api_destroy(api);
            api = nullptr;
            return;
        }
        // As PNG through a sink of ours: an image kept as a gd image would stay allocated, since
        // the library exports no way to free it.
        WMF_GD_GetData(api)->type = wmf_gd_png;
        // libwmf asks between records whether to go on.
        if (stop)
            wmf_status_function(api, const_cast<std::atomic<bool>*>(stop), [](void* context, float) {
                return static_cast<const std::atomic<bool>*>(context)->load(std::memory_order_relaxed) ? 1 : 0;
            });
    }
    ~WmfSession() {
        if (api) wmf_api_destroy(api);
    }
    WmfSession(const WmfSession&) = delete;
    WmfSession& operator=(const WmfSession&) = delete;

    // Opens `data` (kept alive by the caller) and scans it; the drawing's bounding box.
    std::optional<wmfD_Rect> scan(QByteArray& data) {
        if (!api) return std::nullopt;
        if (wmf_mem_open(api, reinterpret_cast<unsigned char*>(data.data()), long(data.size())) != wmf_E_None)
            return std::nullopt;
        wmfD_Rect box{};
        if (wmf_scan(api, 0, &box) != wmf_E_None) return std::nullopt;
        return box;
    }
};

// Records that only set up state, met before the first drawing: the mapping among them.
bool setsUpOnly(std::uint16_t function) {
    switch (function) {
        case 0x0103:  // SetMapMode
        case 0x020B:
        case 0x020C:
        case 0x020D:
        case 0x020E:  // window and viewport origin and extent
        case 0x020F:
        case 0x0211:  // their offsets
        case 0x0410:
        case 0x0412:  // their scaling
        case 0x0102:
        case 0x0104:
        case 0x0105:
        case 0x0106:
        case 0x0107:  // background mode, ROP, fill modes
        case 0x0201:
        case 0x0209:
        case 0x012E:  // colours, text alignment
        case 0x02FA:
        case 0x02FB:
        case 0x02FC:
        case 0x00F7:  // pen, font, brush, palette made
        case 0x012D:
        case 0x01F0:  // selected, deleted
        case 0x001E:  // SaveDC
        case 0x0626:  // escapes (comments)
            return true;
        default:
            return false;
    }
}

// Where the frame of a placeable WMF lies in libwmf's device coordinates. libwmf maps the box it
// is given onto the picture, so the frame, not the drawing's own extent, must be that box:
// otherwise a drawing with empty margins would be stretched. The frame is found by scanning a
// copy made of the header, the records that set up the mapping and one rectangle over the frame.
std::optional<wmfD_Rect> placeableFrame(const QByteArray& data) {
    constexpr qsizetype kRecords = kPlaceableSize + 18;
    if (data.size() < kRecords) return std::nullopt;
    qsizetype at = firstWmfRecord(data);
    while (const auto record = wmfRecordAt(data, at)) {
        if (!setsUpOnly(record->function)) break;
        at += record->bytes;
    }
    QByteArray copy = data.left(at);
    auto put16 = [&copy](std::int16_t v) { copy.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    // Rectangle: 7 words, function 0x041B, then bottom, right, top, left.
    copy.append("\x07\x00\x00\x00\x1B\x04", 6);
    put16(i16(data, 12));
    put16(i16(data, 10));
    put16(i16(data, 8));
    put16(i16(data, 6));
    copy.append("\x03\x00\x00\x00\x00\x00", 6);  // end of file
    // The plain header's file size and largest record, in words.
    const std::uint32_t words = std::uint32_t((copy.size() - kPlaceableSize) / 2);
    qToLittleEndian<std::uint32_t>(words, copy.data() + kPlaceableSize + 6);
    const std::uint32_t largest = std::max<std::uint32_t>(u32(copy, kPlaceableSize + 12), 7);
    qToLittleEndian<std::uint32_t>(largest, copy.data() + kPlaceableSize + 12);
    WmfSession session;
    const auto box = session.scan(copy);
    if (!box || !(box->BR.x > box->TL.x) || !(box->BR.y > box->TL.y)) return std::nullopt;
    return box;
}

}  // namespace

// WMF: a placeable file's header gives the frame in its own units per inch. libwmf draws it on a
// white page, which stays: its bitmap device has no see-through background.
DecodedPicture readWmf(QByteArray data, const std::atomic<bool>* stop) {
    const bool placeable = data.size() >= kPlaceableSize && u32(data, 0) == kPlaceableKey;
    if (!wellFormedWmf(data)) return fault(PictureFault::Damaged);
    std::optional<QSize> placed;
    if (placeable) {
        placed = placeableWmfSize(data);
        if (!placed) return fault(PictureFault::Damaged);
    }
    // Before libwmf's scan, which costs as much as the saved states do; a plain file's frame
    // is checked once the scan has found it.
    if (auto refused = refuseMetafile(data, MetafileKind::Wmf, placed, kWmfBytesPerPixel)) return *refused;
    WmfSession session(stop);
    const auto drawing = session.scan(data);
    if (stopped(stop)) return fault(PictureFault::Cancelled);
    if (!drawing) return fault(PictureFault::Damaged);
    std::optional<int> w, h;
    std::optional<wmfD_Rect> box = drawing;
    if (placed) {
        w = placed->width();
        h = placed->height();
        if (const auto frame = placeableFrame(data)) box = frame;
    } else {
        unsigned int dw = 0, dh = 0;
        if (wmf_display_size(session.api, &dw, &dh, kScreenDpi, kScreenDpi) == wmf_E_None) {
            w = pixels(dw);
            h = pixels(dh);
        }
    }
    if (!w || !h) return fault(PictureFault::Damaged);
    const QSize size(*w, *h);
    if (!placed)
        if (auto refused = refuseMetafile(data, MetafileKind::Wmf, size, kWmfBytesPerPixel)) return *refused;

    wmf_gd_t* device = WMF_GD_GetData(session.api);
    if (!(device->flags & WMF_GD_SUPPORTS_PNG)) return fault(PictureFault::Damaged, size);
    QByteArray png;
    device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
    device->sink.context = &png;
    device->sink.function = [](void* context, char* buffer, int length) {
        if (length > 0) static_cast<QByteArray*>(context)->append(buffer, length);
        return length;
    };
    device->bbox = *box;
    device->width = unsigned(size.width());
    device->height = unsigned(size.height());
    wmfD_Rect played{};
    const wmf_error_t error = wmf_play(session.api, 0, &played);
    if (error == wmf_E_UserExit || stopped(stop)) return fault(PictureFault::Cancelled);
    if (error != wmf_E_None) return fault(PictureFault::Damaged, size);
    QBuffer drawn(&png);
    QImageReader reader(&drawn, "png");
    raiseAllocationLimit(reader);
    QImage image = reader.read();
    if (image.isNull()) return fault(png.isEmpty() ? PictureFault::Damaged : PictureFault::OutOfMemory, size);
    toWorkingFormat(image);
    return fine(std::move(image));
}

}  // namespace kivo::picture
