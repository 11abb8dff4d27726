#include "capture/BackgroundReplacer.h"

#include <QPoint>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kivo::capture {

namespace {

constexpr QRgb kOpaque = 0xFF000000u;
constexpr QRgb kOutside = 0xFF000000u;  // what a copy reads beyond the layer's edge
// Above this every distance (at most about 806 in 512ths) is smaller: everything matches.
constexpr int kToleranceCeiling = 1024;

bool isRgb32Like(QImage::Format f) {
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

// 512 d² for 8-bit channels: (1024 + R + R0) ΔR² + 2048 ΔG² + (1534 − R − R0) ΔB².
// Written in 16-bit halves so that the compiler vectorises it with plain SSE2 widening multiplies.
inline std::uint32_t scaled(std::uint32_t p, int r0, int g0, int b0) {
    const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
    const auto dr2 = std::uint16_t((r - r0) * (r - r0));
    const auto dg2 = std::uint16_t((g - g0) * (g - g0));
    const auto db2 = std::uint16_t((b - b0) * (b - b0));
    const auto wr = std::uint16_t(1024 + r + r0);
    const auto wb = std::uint16_t(1534 - r - r0);
    return std::uint32_t(wr) * dr2 + (std::uint32_t(dg2) << 11) + std::uint32_t(wb) * db2;
}

struct Kernel {
    int r0, g0, b0;
    std::uint32_t limit;

    explicit Kernel(const ColorMatch& m)
        : r0(qRed(m.reference())), g0(qGreen(m.reference())), b0(qBlue(m.reference())), limit(m.limit()) {}

    // in and out may be the same row, never partly overlapping ones.
    void picture(const QRgb* in, QRgb* out, const QRgb* bg, int n) const {
        for (int x = 0; x < n; ++x) {
            const QRgb p = in[x];
            const QRgb m = scaled(p, r0, g0, b0) < limit ? ~0u : 0u;
            out[x] = (m & (bg[x] | kOpaque)) | (~m & p);
        }
    }
    void color(const QRgb* in, QRgb* out, QRgb c, int n) const {
        for (int x = 0; x < n; ++x) {
            const QRgb p = in[x];
            const QRgb m = scaled(p, r0, g0, b0) < limit ? ~0u : 0u;
            out[x] = (m & c) | (~m & p);
        }
    }
};

// Runs work(first, last) over rows, on every core when there is enough to share.
template <typename Work>
void forRows(int rows, qint64 pixels, Work&& work) {
    const unsigned cores = std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
    const int parts = (pixels >= (qint64(1) << 18) && rows >= 2) ? int(std::min<unsigned>(cores, unsigned(rows))) : 1;
    if (parts == 1) {
        work(0, rows);
        return;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(std::size_t(parts - 1));
    for (int i = 1; i < parts; ++i)
        helpers.emplace_back([&work, i, rows, parts] { work(rows * i / parts, rows * (i + 1) / parts); });
    work(0, rows / parts);
    for (auto& t : helpers) t.join();
}

// Where an output pixel of a zoom samples its source row or column: between i0 and i1, f/256 of
// the way. Pixel centres map onto pixel centres; the edges repeat.
struct Tap {
    int i0, i1;
    std::uint32_t f;
};

std::vector<Tap> taps(int first, int count, int sourceLength, double scale) {
    std::vector<Tap> t(std::size_t(std::max(count, 0)));
    for (int o = 0; o < count; ++o) {
        const double c = std::max(0.0, (first + o + 0.5) / scale - 0.5);
        const double whole = std::floor(c);
        if (whole >= sourceLength - 1) {
            t[std::size_t(o)] = {sourceLength - 1, sourceLength - 1, 0};
        } else {
            const auto i = int(whole);
            t[std::size_t(o)] = {i, i + 1, std::uint32_t(std::lround((c - whole) * 256))};
        }
    }
    return t;
}

// a + (b − a) f / 256 on all four bytes, two at a time.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
    const std::uint32_t g = 256 - f;
    const std::uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    const std::uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
    return rb | ag;
}

// One row blended from two source rows, one pixel at a time.
void blendRowsPlain(const QRgb* top, const QRgb* bottom, std::uint32_t f, QRgb* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = mix(top[i], bottom[i], f);
}

// `line` holds the source columns from `from` on.
void sampleColumnsPlain(const QRgb* line, int from, const Tap* columns, QRgb* out, int n) {
    for (int x = 0; x < n; ++x) {
        const Tap& c = columns[x];
        out[x] = mix(line[c.i0 - from], line[c.i1 - from], c.f) | kOpaque;
    }
}

#if defined(__SSE2__)
// The same sums in 16-bit lanes: a channel times a weight is at most 255 × 256 and so is the sum
// of both products, so nothing overflows and the results equal the plain ones bit for bit.
void blendRows(const QRgb* top, const QRgb* bottom, std::uint32_t f, QRgb* out, int n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i wt = _mm_set1_epi16(short(256 - f)), wb = _mm_set1_epi16(short(f));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i));
        const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), wt),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wb));
        const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), wt),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
    }
    blendRowsPlain(top + i, bottom + i, f, out + i, n - i);
}
#else
void blendRows(const QRgb* top, const QRgb* bottom, std::uint32_t f, QRgb* out, int n) {
    blendRowsPlain(top, bottom, f, out, n);
}
#endif

// The columns of a zoom, worked out once for all its rows.
class ColumnSampling {
public:
    ColumnSampling(int first, int count, int sourceLength, double scale)
        : taps_(taps(first, count, sourceLength, scale)) {
        if (taps_.empty()) return;
        from_ = taps_.front().i0;
        to_ = taps_.back().i1 + 1;
#if defined(__SSE2__)
        // A pair of neighbours is read at once: the columns at the right edge, which repeat the
        // last source column and have no right neighbour, are left to the plain loop.
        weights_.resize(taps_.size());
        for (std::size_t x = 0; x < taps_.size(); ++x) {
            const Tap& t = taps_[x];
            if (t.i1 != t.i0 + 1) break;
            for (int k = 0; k < 4; ++k) {
                weights_[x].w[k] = std::uint16_t(256 - t.f);
                weights_[x].w[k + 4] = std::uint16_t(t.f);
            }
            paired_ = int(x) + 1;
        }
#endif
    }

    int from() const { return from_; }
    int to() const { return to_; }  // one past the last source column read

    // `line` holds the source columns from from() to to(); `out` gets one pixel per column.
    void sample(const QRgb* line, QRgb* out) const {
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i opaque = _mm_set1_epi32(int(kOpaque));
        auto pairs = [&](int a, int b) {  // two neighbours each, as 16-bit lanes times their weights
            const __m128i p = _mm_unpacklo_epi64(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + (taps_[std::size_t(a)].i0 - from_))),
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + (taps_[std::size_t(b)].i0 - from_))));
            const __m128i pa =
                _mm_mullo_epi16(_mm_unpacklo_epi8(p, zero),
                                _mm_load_si128(reinterpret_cast<const __m128i*>(&weights_[std::size_t(a)])));
            const __m128i pb =
                _mm_mullo_epi16(_mm_unpackhi_epi8(p, zero),
                                _mm_load_si128(reinterpret_cast<const __m128i*>(&weights_[std::size_t(b)])));
            return _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(pa, pb), _mm_unpackhi_epi64(pa, pb)), 8);
        };
        for (; x + 4 <= paired_; x += 4) {
            const __m128i four = _mm_packus_epi16(pairs(x, x + 1), pairs(x + 2, x + 3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(four, opaque));
        }
#endif
        sampleColumnsPlain(line, from_, taps_.data() + x, out + x, int(taps_.size()) - x);
    }

private:
    std::vector<Tap> taps_;
    int from_ = 0, to_ = 0;
#if defined(__SSE2__)
    struct alignas(16) Weights {
        std::uint16_t w[8];  // four times 256 − f for the left neighbour, four times f for the right one
    };
    std::vector<Weights> weights_;
    int paired_ = 0;  // leading columns read as a pair
#endif
};

// Rows of `picture` zoomed by `scale`, the zoomed picture's pixel `origin` first: each row blended
// from its two source rows over the columns it needs, then sampled across.
class ZoomSampler {
public:
    // `picture` is 32-bit and outlives the sampler.
    ZoomSampler(const QImage& picture, double scale, QPoint origin, QSize size)
        : picture_(picture),
          columns_(origin.x(), size.width(), picture.width(), scale),
          rows_(taps(origin.y(), size.height(), picture.height(), scale)) {}

    // Row y of the part into `out`; `scratch` is the caller's, one per thread.
    void row(int y, QRgb* out, std::vector<QRgb>& scratch) const {
        const Tap& r = rows_[std::size_t(y)];
        const int from = columns_.from(), n = columns_.to() - from;
        const auto* top = reinterpret_cast<const QRgb*>(picture_.constScanLine(r.i0)) + from;
        const QRgb* line = top;
        if (r.f != 0) {
            scratch.resize(std::size_t(n));
            const auto* bottom = reinterpret_cast<const QRgb*>(picture_.constScanLine(r.i1)) + from;
            blendRows(top, bottom, r.f, scratch.data(), n);
            line = scratch.data();
        }
        columns_.sample(line, out);
    }

private:
    const QImage& picture_;
    ColumnSampling columns_;
    std::vector<Tap> rows_;
};

// Below half size, sampling would skip pixels: shrink by averaging instead.
constexpr double kAveragingBelow = 0.5;

QImage averagedDown(const QImage& picture, QSize size) {
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
}

}  // namespace

double colorDistance(QRgb pixel, QRgb reference) {
    const int R = qRed(pixel), G = qGreen(pixel), B = qBlue(pixel);
    const int R0 = qRed(reference), G0 = qGreen(reference), B0 = qBlue(reference);
    const double rMean = (R + R0) / 2.0;
    const int dR = R - R0, dG = G - G0, dB = B - B0;
    return std::sqrt((2 + rMean / 256) * dR * dR + 4 * dG * dG + (2 + (255 - rMean) / 256) * dB * dB);
}

ColorMatch::ColorMatch(QRgb reference, int tolerance) : reference_(reference) {
    // tolerance > d with d >= 0: nothing for t <= 0; all for t above the largest distance.
    const std::uint32_t t = std::uint32_t(std::clamp(tolerance, 0, kToleranceCeiling));
    limit_ = 512u * t * t;
}

std::uint32_t ColorMatch::scaledSquare(QRgb pixel, QRgb reference) {
    return scaled(pixel, qRed(reference), qGreen(reference), qBlue(reference));
}

void zoomInto(const QImage& picture, double scale, QImage& out, QPoint origin) {
    if (picture.isNull() || out.isNull()) return;
    const QImage source = isRgb32Like(picture.format()) ? picture : picture.convertToFormat(QImage::Format_RGB32);
    const ZoomSampler sampler(source, scale, origin, out.size());
    forRows(out.height(), qint64(out.width()) * out.height(), [&](int first, int last) {
        std::vector<QRgb> scratch;
        for (int y = first; y < last; ++y) sampler.row(y, reinterpret_cast<QRgb*>(out.scanLine(y)), scratch);
    });
}

void zoomIntoPlain(const QImage& picture, double scale, QImage& out, QPoint origin) {
    if (picture.isNull() || out.isNull()) return;
    const QImage source = isRgb32Like(picture.format()) ? picture : picture.convertToFormat(QImage::Format_RGB32);
    const std::vector<Tap> columns = taps(origin.x(), out.width(), source.width(), scale);
    const std::vector<Tap> rows = taps(origin.y(), out.height(), source.height(), scale);
    const int n = out.width();
    if (n == 0) return;
    const int from = columns.front().i0, to = columns.back().i1 + 1;
    forRows(out.height(), qint64(n) * out.height(), [&](int first, int last) {
        std::vector<QRgb> blended(std::size_t(to - from));
        for (int y = first; y < last; ++y) {
            const Tap& r = rows[std::size_t(y)];
            const auto* top = reinterpret_cast<const QRgb*>(source.constScanLine(r.i0)) + from;
            const QRgb* line = top;
            if (r.f != 0) {
                const auto* bottom = reinterpret_cast<const QRgb*>(source.constScanLine(r.i1)) + from;
                blendRowsPlain(top, bottom, r.f, blended.data(), to - from);
                line = blended.data();
            }
            sampleColumnsPlain(line, from, columns.data(), reinterpret_cast<QRgb*>(out.scanLine(y)), n);
        }
    });
}

bool applyPlacementKey(int virtualKey, BackgroundPlacement& p) {
    // Offsets saturate instead of wrapping round to the far side after ten thousand presses.
    auto step = [](std::int16_t v, int by, bool floorAtZero) {
        int n = v + by;
        if (floorAtZero && n < 0) n = 0;
        return std::int16_t(std::clamp(n, int(std::numeric_limits<std::int16_t>::min()),
                                       int(std::numeric_limits<std::int16_t>::max())));
    };
    switch (virtualKey) {
        case 'M':
            p.scale = float(double(p.scale) + 0.01);
            return true;
        case 'N': {
            const double v = double(p.scale) - 0.01;
            p.scale = v < 0 ? 0.01f : float(v);
            return true;
        }
        case 'D':
            p.offsetX = step(p.offsetX, -3, true);
            return true;
        case 'A':
            p.offsetX = step(p.offsetX, 3, false);
            return true;
        case 'S':
            p.offsetY = step(p.offsetY, -3, true);
            return true;
        case 'W':
            p.offsetY = step(p.offsetY, 3, false);
            return true;
        default:
            return false;
    }
}

QSize composedArea(QSize pictureSize, float imageScale) {
    // In double: a float product would round 4000 × 1.01f up to 4040.
    auto side = [imageScale](int px) {
        const double v = std::trunc(double(px) * double(imageScale));
        return int(std::clamp(v, 0.0, double(std::numeric_limits<int>::max())));
    };
    return {side(pictureSize.width()), side(pictureSize.height())};
}

bool backgroundTooSmall(QSize picture, QSize source) {
    return qint64(picture.width()) * picture.height() < qint64(source.width()) * source.height();
}

ComposeOutcome BackgroundReplacer::compose(QImage& layer, const Request& request) {
    if (request.sourceSize.isEmpty()) return ComposeOutcome::NothingChosen;
    if (!request.color && !request.background) return ComposeOutcome::NothingChosen;
    const QSize area = composedArea(request.sourceSize, request.imageScale);
    Replacement replacement;
    if (request.background) {
        replacement.picture = request.background;
        replacement.placement = request.placement;
    } else {
        replacement.color = toRgb(*request.color) | kOpaque;
    }
    return composeArea(layer, area, replacement, request.tolerance, request.screenWidth / 2, request.source);
}

ComposeOutcome BackgroundReplacer::composeArea(QImage& layer, QSize area, const Replacement& replacement, int tolerance,
                                               int resultLeft, QPoint source) {
    const int sourceLeft = source.x(), sourceTop = source.y();
    const int W = area.width(), H = area.height();
    if (W <= kReferenceX || H <= kReferenceY) return ComposeOutcome::SourceTooSmall;
    if (layer.isNull()) return ComposeOutcome::Composed;
    if (!isRgb32Like(layer.format())) layer.convertTo(QImage::Format_RGB32);

    const int layerW = layer.width(), layerH = layer.height();
    auto layerPixel = [&](int x, int y) -> QRgb {
        if (x < 0 || y < 0 || x >= layerW || y >= layerH) return kOutside;
        return reinterpret_cast<const QRgb*>(layer.constScanLine(y))[x];
    };
    const ColorMatch match(layerPixel(sourceLeft + kReferenceX, sourceTop + kReferenceY), tolerance);

    // Only the part of the result that lands on the layer can be seen; the rest is never drawn.
    const int x0 = std::max(0, -resultLeft);
    const int x1 = int(std::min<qint64>(W, qint64(layerW) - resultLeft));
    const int rows = std::min(H, layerH - sourceTop);
    if (x1 <= x0 || rows <= 0) return ComposeOutcome::Composed;
    const int n = x1 - x0;
    // Source columns beyond the layer's right edge read as black.
    const int inside = std::clamp(layerW - sourceLeft - x0, 0, n);
    const bool inPlace = resultLeft == sourceLeft;
    const bool overlap = !inPlace && std::abs(resultLeft - sourceLeft) < n;
    const bool buffered = overlap || inside < n;

    // The replacing pixels: rows of an image whose column c lies behind area column bgX + c, or,
    // for a zoom, rows sampled from the picture as they are needed.
    const QImage* bgImage = nullptr;
    int bgX = 0, bgY = 0;  // area coordinates of the image's (0, 0)
    QRect covered;         // area pixels the background covers (replaceable)
    QImage picture;        // 32-bit
    std::optional<ZoomSampler> sampler;
    if (replacement.picture) {
        const QImage& pic = *replacement.picture;
        picture = isRgb32Like(pic.format()) ? pic : pic.convertToFormat(QImage::Format_RGB32);
        const BackgroundPlacement& pl = replacement.placement;
        const double s = pl.scale;
        const QSize zoomedSize(int(std::clamp(std::trunc(pic.width() * s), 0.0, 1e9)),
                               int(std::clamp(std::trunc(pic.height() * s), 0.0, 1e9)));
        covered =
            QRect(-pl.offsetX, -pl.offsetY, zoomedSize.width(), zoomedSize.height()).intersected(QRect(x0, 0, n, rows));
        if (!covered.isEmpty() && !picture.isNull()) {
            if (pl.scale == 1.0f) {
                bgImage = &picture;
                bgX = -pl.offsetX;
                bgY = -pl.offsetY;
            } else if (s < kAveragingBelow && qint64(zoomedSize.width()) * zoomedSize.height() <= wholeZoomLimit_) {
                // Averaged down whole and kept: moving it is then only a matter of where to read.
                if (zoomedKey_ != pic.cacheKey() || zoomedScale_ != pl.scale) {
                    zoomed_ = averagedDown(pic, zoomedSize);
                    zoomedKey_ = pic.cacheKey();
                    zoomedScale_ = pl.scale;
                }
                bgImage = &zoomed_;
                bgX = -pl.offsetX;
                bgY = -pl.offsetY;
            } else {
                // Sampled row by row where it shows: cheaper than reading back a zoomed copy.
                sampler.emplace(picture, s, QPoint(pl.offsetX + covered.x(), pl.offsetY + covered.y()), covered.size());
            }
        }
    }
    const QRgb color = replacement.color | kOpaque;
    const bool usePicture = replacement.picture != nullptr;

    const Kernel kernel(match);
    uchar* const bits = layer.bits();
    const qsizetype bpl = layer.bytesPerLine();
    forRows(rows, qint64(n) * rows, [&](int first, int last) {
        std::vector<QRgb> buffer(buffered ? std::size_t(n) : 0);
        std::vector<QRgb> sampled(sampler ? std::size_t(covered.width()) : 0), scratch;
        for (int y = first; y < last; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(bits + (sourceTop + y) * bpl);
            QRgb* out = row + resultLeft + x0;
            const QRgb* in = buffer.data();
            if (!buffered) {
                in = row + sourceLeft + x0;
            } else {
                if (inside > 0) std::memcpy(buffer.data(), row + sourceLeft + x0, std::size_t(inside) * sizeof(QRgb));
                std::fill(buffer.begin() + inside, buffer.end(), kOutside);
            }
            if (!usePicture) {
                kernel.color(in, out, color, n);
                continue;
            }
            int c0 = n, c1 = n;  // replaceable columns, relative to x0
            if ((bgImage || sampler) && y >= covered.top() && y <= covered.bottom()) {
                c0 = covered.left() - x0;
                c1 = covered.right() + 1 - x0;
            }
            if (!inPlace) {
                std::memcpy(out, in, std::size_t(c0) * sizeof(QRgb));
                std::memcpy(out + c1, in + c1, std::size_t(n - c1) * sizeof(QRgb));
            }
            if (c1 > c0) {
                const QRgb* bg = sampled.data();
                if (sampler)
                    sampler->row(y - covered.y(), sampled.data(), scratch);
                else
                    bg = reinterpret_cast<const QRgb*>(bgImage->constScanLine(y - bgY)) + (x0 + c0 - bgX);
                kernel.picture(in + c0, out + c0, bg, c1 - c0);
            }
        }
    });
    return ComposeOutcome::Composed;
}

}  // namespace kivo::capture
