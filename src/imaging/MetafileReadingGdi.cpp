// Metafiles on Windows: played by GDI onto a white bitmap of the picture's own size.
#include <windows.h>

#include <cstring>

#include "imaging/MetafileLimits.h"
#include "imaging/PictureDecoding.h"

namespace kivo::picture {

namespace {

// What playing keeps for a pixel of the frame, for MetafileLimits: GDI's bitmap (4 bytes) and
// the picture copied out of it (4); it is opaque, so the window's copy shares it.
constexpr int kGdiBytesPerPixel = 8;

// Plays `meta` into a DIB section, whose pixels GDI and this code can both reach, then copies them
// into a QImage that outlives the GDI objects. The caller keeps ownership of `meta`. Playing is
// one blocking call, so `stop` is looked at only before and after it.
DecodedPicture play(HENHMETAFILE meta, QSize size, const std::atomic<bool>* stop) {
    if (stopped(stop)) return fault(PictureFault::Cancelled);
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) return fault(PictureFault::OutOfMemory, size);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size.width();
    info.bmiHeader.biHeight = -size.height();  // top row first, as QImage keeps them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!bitmap || !bits) {
        if (dc) DeleteDC(dc);
        return fault(PictureFault::OutOfMemory, size);
    }
    HGDIOBJ previous = SelectObject(dc, bitmap);
    RECT all{0, 0, size.width(), size.height()};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const bool played = PlayEnhMetaFile(dc, meta, &all);
    // GDI may batch drawing calls; the flush makes sure they have all reached `bits` before it is
    // read directly.
    GdiFlush();
    const auto* from = static_cast<const std::uint32_t*>(bits);
    for (int y = 0; y < size.height(); ++y) {
        auto* to = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) to[x] = from[x] | 0xFF000000u;  // GDI leaves alpha unset
        // Rows of 32-bit pixels need no padding, so the next one starts exactly `width` pixels on.
        from += size.width();
    }
    // A bitmap can't be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    if (stopped(stop)) return fault(PictureFault::Cancelled);
    if (!played) return fault(PictureFault::Damaged, size);
    return fine(std::move(image));
}

}  // namespace

// The limits are checked on the raw bytes, before GDI parses or allocates anything for them.
DecodedPicture readEmf(QByteArray data, const std::atomic<bool>* stop) {
    const auto size = emfFrameSize(data);
    if (!size) return fault(PictureFault::Damaged);
    if (auto refused = refuseMetafile(data, MetafileKind::Emf, *size, kGdiBytesPerPixel)) return *refused;
    HENHMETAFILE meta = SetEnhMetaFileBits(UINT(data.size()), reinterpret_cast<const BYTE*>(data.constData()));
    if (!meta) return fault(PictureFault::Damaged, *size);
    DecodedPicture picture = play(meta, *size, stop);
    DeleteEnhMetaFile(meta);
    return picture;
}

// A placeable file states its size up front; a plain one gets it from the frame of the converted
// metafile, so its limits are checked in two rounds.
DecodedPicture readWmf(QByteArray data, const std::atomic<bool>* stop) {
    const bool placeable = data.size() >= kPlaceableSize && u32(data, 0) == kPlaceableKey;
    if (!wellFormedWmf(data)) return fault(PictureFault::Damaged);
    std::optional<QSize> size;
    METAFILEPICT frame{};
    qsizetype skip = 0;
    if (placeable) {
        size = placeableWmfSize(data);
        if (!size) return fault(PictureFault::Damaged);
        // The frame in hundredths of a millimetre, so that GDI maps the drawing onto it.
        const double inch = u16(data, 14);
        frame.mm = MM_ANISOTROPIC;
        // For example, 2880 units at 1440 to the inch are 2 inches, or 5080. The subtraction is
        // done in double, so 16-bit extremes can't overflow.
        frame.xExt = LONG(std::lround(std::abs(double(i16(data, 10)) - i16(data, 6)) / inch * 2540.0));
        frame.yExt = LONG(std::lround(std::abs(double(i16(data, 12)) - i16(data, 8)) / inch * 2540.0));
        // SetWinMetaFileBits expects the standard WMF header first, so the placeable one in front
        // of it is left out.
        skip = kPlaceableSize;
    }
    // For a plain file `size` is still empty here: records, saved states and bitmaps are checked,
    // the frame is not.
    if (auto refused = refuseMetafile(data, MetafileKind::Wmf, size, kGdiBytesPerPixel)) return *refused;
    HENHMETAFILE meta =
        SetWinMetaFileBits(UINT(data.size() - skip), reinterpret_cast<const BYTE*>(data.constData()) + skip, nullptr,
                           placeable ? &frame : nullptr);
    if (!meta) return fault(PictureFault::Damaged, size.value_or(QSize()));
    if (!size) {
        ENHMETAHEADER header{};
        if (GetEnhMetaFileHeader(meta, sizeof header, &header) == sizeof header) {
            // A frame 5080 wide is 2 inches, so twice kScreenDpi pixels.
            const auto w = pixels((double(header.rclFrame.right) - header.rclFrame.left) / 2540.0 * kScreenDpi);
            const auto h = pixels((double(header.rclFrame.bottom) - header.rclFrame.top) / 2540.0 * kScreenDpi);
            if (w && h) size = QSize(*w, *h);
        }
    }
    // Kept in a variable instead of returned at once, so that `meta` is still deleted below.
    std::optional<DecodedPicture> refused;
    if (size && !placeable) refused = refuseMetafile(data, MetafileKind::Wmf, size, kGdiBytesPerPixel);
    DecodedPicture picture = refused ? *refused : size ? play(meta, *size, stop) : fault(PictureFault::Damaged);
    DeleteEnhMetaFile(meta);
    return picture;
}

}  // namespace kivo::picture
