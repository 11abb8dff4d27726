#pragma once
// What the picture readers share: faults, limits, little-endian fields, and the metafile readers,
// which draw with what each system has.
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QtEndian>
#include <cmath>
#include <cstdint>
#include <optional>

#include "imaging/PictureFile.h"

namespace kivo::picture {

inline constexpr double kScreenDpi = 96.0;  // a metafile's own size is its frame on a 96-dpi screen

inline bool withinLimits(QSize size) { return std::int64_t(size.width()) * size.height() <= kMaxPicturePixels; }

inline DecodedPicture fault(PictureFault kind, QSize size = {}) {
    DecodedPicture d;
    d.fault = kind;
    d.size = size;
    return d;
}

// Whether the one who asked for the picture no longer wants it.
inline bool stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

inline DecodedPicture fine(QImage image) {
    DecodedPicture d;
    d.size = image.size();
    d.image = std::move(image);
    return d;
}

// Any 16-bit or indexed picture as 32 bits a pixel, see-through parts kept.
inline void toWorkingFormat(QImage& image) {
    const QImage::Format wanted = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != wanted && image.format() != QImage::Format_ARGB32) image.convertTo(wanted);
}

inline std::uint32_t u32(const QByteArray& d, qsizetype at) {
    return qFromLittleEndian<std::uint32_t>(d.constData() + at);
}
inline std::int32_t i32(const QByteArray& d, qsizetype at) {
    return qFromLittleEndian<std::int32_t>(d.constData() + at);
}
inline std::uint16_t u16(const QByteArray& d, qsizetype at) {
    return qFromLittleEndian<std::uint16_t>(d.constData() + at);
}
inline std::int16_t i16(const QByteArray& d, qsizetype at) {
    return qFromLittleEndian<std::int16_t>(d.constData() + at);
}

// Metafile signatures: an EMF header record with " EMF" in it; the placeable WMF key, or a plain
// WMF header (memory or disk metafile, 9 words, Windows 3.0 or 2.0).
inline constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
inline constexpr qsizetype kPlaceableSize = 22;

inline bool isEmf(const QByteArray& head) {
    return head.size() >= 44 && u32(head, 0) == 1 && head.mid(40, 4) == " EMF";
}

inline bool isWmf(const QByteArray& head) {
    if (head.size() >= 4 && u32(head, 0) == kPlaceableKey) return true;
    return head.size() >= 6 && (u16(head, 0) == 1 || u16(head, 0) == 2) && u16(head, 2) == 9 &&
           (u16(head, 4) == 0x0100 || u16(head, 4) == 0x0300);
}

// A size in pixels from a length in some unit, rounded, refusing nonsense.
inline std::optional<int> pixels(double length) {
    if (!std::isfinite(length) || length < 0.5 || length > 1e9) return std::nullopt;
    return int(std::lround(length));
}

// Room for the largest picture at 8 bytes a pixel (16 bits a channel), so that our own limit,
// which names itself to the user, is the one that refuses, not Qt's.
inline void raiseAllocationLimit(QImageReader& reader) {
    reader.setAllocationLimit(int((kMaxPicturePixels * 8 + (1 << 20) - 1) >> 20));
}

// An EMF's own size: its header's frame (hundredths of a millimetre), else its bounds on the
// reference device. None when the header makes no sense.
std::optional<QSize> emfFrameSize(const QByteArray& data);
// A placeable WMF's own size: its header's frame in the file's own units per inch.
std::optional<QSize> placeableWmfSize(const QByteArray& data);

// One record of a WMF: where it starts, its length in bytes and its function.
struct WmfRecord {
    qsizetype at;
    qsizetype bytes;
    std::uint16_t function;
};

// Where the records start, after the placeable header if any and the plain header.
qsizetype firstWmfRecord(const QByteArray& data);
// The record at `at`, if a whole one (3 words at least: size and function) lies inside the file.
std::optional<WmfRecord> wmfRecordAt(const QByteArray& data, qsizetype at);
// Where a record's bitmap starts in it, 0: it carries none; `usageAt`, if given, is set to where
// its colour usage is given (0: colours).
qsizetype wmfBitmapOffset(const QByteArray& data, const WmfRecord& record, qsizetype* usageAt = nullptr);
// Whether every record lies whole inside the file and every bitmap a record carries is whole.
bool wellFormedWmf(const QByteArray& data);

// EMF and WMF drawn at their own size (a frame on a 96-dpi screen), within MetafileLimits.
DecodedPicture readEmf(QByteArray data, const std::atomic<bool>* stop);
DecodedPicture readWmf(QByteArray data, const std::atomic<bool>* stop);

}  // namespace kivo::picture
