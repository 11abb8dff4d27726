/*
 * Checks the background swap mostly by running the fast composition and a slow, plain one on equal
 * copies of a seeded random layer and comparing the whole layers. A pixel of the result is
 * replaced when the tolerance is strictly greater than its colour distance from the source's pixel
 * (10, 10). The distance and the zoom sampling, the two things a composition rests on, have tests
 * of their own; when those fail too, look at them before the composition tests. Smaller tests pin
 * down the placement keys, the size arithmetic and the outcomes for unusable input.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <random>
#include <set>

#include "capture/BackgroundReplacer.h"
#include "graphics/Graphics.h"
#include "support/PlainBackground.h"

using namespace kivo;
using namespace kivo::capture;

namespace {

// Opaque, because QImage::pixel returns RGB32 pixels with alpha 0xFF and the tests compare this
// value with them directly.
constexpr QRgb kBackdrop = 0xFF30A050u;

// A layer with a source drawn at (50, 50): a plain backdrop with `figure` pixels scattered on it.
QImage layerWithSource(QSize layerSize, QSize area, std::uint32_t seed, int spread = 40) {
    QImage layer(layerSize, QImage::Format_RGB32);
    layer.fill(0xFFE0E0E0u);
    std::mt19937 rng(seed);
    // Both loops also stop at the layer's edges, so an area larger than the layer never sets a
    // pixel outside it.
    for (int y = 0; y < area.height() && kSourceTop + y < layerSize.height(); ++y) {
        for (int x = 0; x < area.width() && kSourceLeft + x < layerSize.width(); ++x) {
            QRgb p;
            // About a third of the pixels get any colour at all, so that both outcomes of the
            // distance test occur at the usual tolerances.
            if (rng() % 3 == 0) {
                p = 0xFF000000u | (rng() & 0xFFFFFFu);
            } else {  // near the backdrop, some of it within any tolerance
                // Moves a channel by -spread to +spread. With the default 40 the backdrop's red,
                // 48, ends between 8 and 88; the clamp matters only for wider spreads.
                auto near = [&](int c) { return std::clamp(c + int(rng() % (2 * spread + 1)) - spread, 0, 255); };
                p = qRgb(near(qRed(kBackdrop)), near(qGreen(kBackdrop)), near(qBlue(kBackdrop)));
            }
            layer.setPixel(kSourceLeft + x, kSourceTop + y, p);
        }
    }
    return layer;
}

// The generator's sequence is fixed by the C++ standard, so a seed gives the same picture in each
// run and a failure can be repeated.
QImage randomPicture(QSize size, std::uint32_t seed) {
    QImage image(size, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFFu));
    return image;
}

// Compares every pixel as the layer shows it, each channel within `slack`.
void expectSameLayers(const QImage& fast, const QImage& plain, const char* what, int slack = 0) {
    // A failed ASSERT leaves only this helper, not the test that called it. Callers that must stop
    // at the first difference ask HasFailure() afterwards.
    ASSERT_EQ(fast.size(), plain.size()) << what;
    auto near = [slack](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= slack && std::abs(qGreen(a) - qGreen(b)) <= slack &&
               std::abs(qBlue(a) - qBlue(b)) <= slack;
    };
    // Counts all differing pixels but prints the first three: the counter goes up only once a
    // pixel has been found to differ.
    int differing = 0;
    for (int y = 0; y < fast.height(); ++y)
        for (int x = 0; x < fast.width(); ++x)
            if (!near(fast.pixel(x, y), plain.pixel(x, y)) && differing++ < 3)
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") " << std::hex << fast.pixel(x, y)
                              << " instead of " << plain.pixel(x, y);
    EXPECT_EQ(differing, 0) << what;
}

// The composition on a layer holding `pixel` as the source's pixel (1, 1) and `reference` at (10, 10).
bool replacedAt(QRgb pixel, QRgb reference, int tolerance) {
    // The source covers columns 50 to 69 and the result starts at 120, so the two do not overlap
    // and the result can be read on its own.
    QImage layer(200, 100, QImage::Format_RGB32);
    layer.fill(reference);
    layer.setPixel(kSourceLeft + 1, kSourceTop + 1, pixel);
    BackgroundReplacer replacer;
    Replacement colour;
    colour.color = qRgb(1, 2, 3);
    // An EXPECT, as the ASSERT forms return without a value and do not compile in a function that
    // returns bool.
    EXPECT_EQ(replacer.composeArea(layer, {20, 20}, colour, tolerance, 120), ComposeOutcome::Composed);
    // Tells a replaced pixel by its colour, so `pixel` itself must not be (1, 2, 3).
    return layer.pixel(120 + 1, kSourceTop + 1) == qRgb(1, 2, 3);
}

}  // namespace

TEST(BackgroundReplacer, DistanceTable) {
    struct Case {
        const char* what;
        QRgb pixel, reference;
        double distance;
        int stays, replaced;  // tolerances: the largest that keeps the pixel, the smallest that replaces it
    };
    // The two tolerances enclose the strict comparison: at distance 200.0 a tolerance of 200 keeps
    // the pixel and 201 replaces it; at 148.1659 the change comes between 148 and 149. Green 100
    // apart gives the square root of 4 x 100², which is 200.
    const Case cases[] = {
        {"100 away in green only", qRgb(80, 190, 40), qRgb(80, 90, 40), 200.0, 200, 201},
        {"R0 = 0, 100 away in red only", qRgb(100, 0, 0), qRgb(0, 0, 0), 148.1659, 148, 149},
        {"the reference colour itself", qRgb(12, 34, 56), qRgb(12, 34, 56), 0.0, 0, 1},
        {"black against white", qRgb(0, 0, 0), qRgb(255, 255, 255), 764.8339, 764, 765},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(colorDistance(c.pixel, c.reference), c.distance, 1e-4) << c.what;
        EXPECT_FALSE(replacedAt(c.pixel, c.reference, c.stays)) << c.what;
        EXPECT_TRUE(replacedAt(c.pixel, c.reference, c.replaced)) << c.what;
    }
    // Being near is not enough here: a distance of 199.9999 would pass the check above, yet a
    // tolerance of 200 would then replace the pixel.
    EXPECT_EQ(colorDistance(qRgb(80, 190, 40), qRgb(80, 90, 40)), 200.0);  // exactly
}

TEST(BackgroundReplacer, ToleranceZeroReplacesNothingAndAnyPositiveOneTheReferencePixel) {
    QImage layer = layerWithSource({400, 200}, {120, 100}, 1);
    // QImage shares its pixels until one copy is written to, so this keeps the old ones while
    // `layer` changes.
    const QImage before = layer;
    BackgroundReplacer replacer;
    Replacement colour;
    colour.color = qRgb(255, 0, 255);
    // No distance is below 0, so nothing passes the test and the result is a plain copy of the
    // source, still drawn at column 200.
    replacer.composeArea(layer, {120, 100}, colour, 0, 200);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(layer.pixel(200 + x, kSourceTop + y), before.pixel(kSourceLeft + x, kSourceTop + y));
    // The source ends at column 169, left of the result, so each round finds it as it was. The
    // largest int is there because its square fits neither 32 nor, once multiplied by 512, 64 bits
    // with room to spare.
    for (int tolerance : {1, 2, 1000, std::numeric_limits<int>::max()}) {
        replacer.composeArea(layer, {120, 100}, colour, tolerance, 200);
        EXPECT_EQ(layer.pixel(200 + kReferenceX, kSourceTop + kReferenceY), qRgb(255, 0, 255)) << tolerance;
    }
}

// The exact test rests on two facts, checked here: the plain distance is the double square root
// of the whole number 512 d² / 512, and no such root is rounded up onto a whole number.
TEST(BackgroundReplacer, SquareRootFreeTestEqualsThePlainFormulaOnEveryPixel) {
    // Runs past the largest distance in the table above, 764.83 for black against white.
    for (int t = 1; t <= 1024; ++t) {
        // 512 d² is a whole number, so the nearest squared distance below t² is t² - 1/512; for t
        // = 1 that is 511/512. If its root were rounded up to t, the plain test would keep a pixel
        // that the whole-number test replaces.
        const double justBelow = (512.0 * t * t - 1) / 512.0;
        ASSERT_LT(std::sqrt(justBelow), double(t)) << t;
        ASSERT_EQ(std::sqrt(double(t) * t), double(t)) << t;
    }
    // All 16.7 million colours against each reference: the darkest, the lightest and one between,
    // since the reference takes part in the sum too.
    for (QRgb reference : {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(37, 200, 129)}) {
        for (int r = 0; r < 256; ++r)
            for (int g = 0; g < 256; ++g)
                for (int b = 0; b < 256; ++b) {
                    const QRgb p = qRgb(r, g, b);
                    const double d = colorDistance(p, reference);
                    // Compared without any slack, as a difference in the last bit could change the
                    // outcome at a whole-number tolerance.
                    if (d != std::sqrt(ColorMatch::scaledSquare(p, reference) / 512.0))
                        FAIL() << std::hex << p << " against " << reference;
                }
    }
}

// Pixels whose distance is a whole number or a hair from one, where a rounding slip would show.
TEST(BackgroundReplacer, FastCompositionEqualsThePlainFormulaOnBoundaryPixels) {
    for (QRgb reference : {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(128, 64, 200), qRgb(3, 250, 17)}) {
        std::vector<QRgb> boundary;
        std::set<int> whole;  // the whole-number distances met
        for (int r = 0; r < 256; ++r)
            for (int g = 0; g < 256; ++g)
                for (int b = 0; b < 256; b += 1) {
                    const QRgb p = qRgb(r, g, b);
                    const std::uint32_t q = ColorMatch::scaledSquare(p, reference);
                    // The whole number nearest to the distance. Green 100 apart gives q = 512 x
                    // 40000 = 20480000, so t = 200 and the gap is 0.
                    const auto t = std::uint32_t(std::lround(std::sqrt(q / 512.0)));
                    // Signed and 64 bits wide, because q may lie below 512 t² and an unsigned
                    // difference would wrap to a huge number.
                    const std::int64_t gap = std::int64_t(q) - std::int64_t(512) * t * t;
                    // Keeps pixels whose squared distance is within 2/512 of a whole number's
                    // square. The cap holds the layer to at most 235 rows of such pixels.
                    if (gap >= -2 && gap <= 2 && boundary.size() < 60000) {
                        boundary.push_back(p);
                        whole.insert(int(t));
                    }
                }
        ASSERT_GT(boundary.size(), 300u);
        std::vector<int> tolerances;
        int nth = 0;
        // Takes every eighth distance to save time, each with its successor: a pixel at exactly t
        // must stay at tolerance t and go at t + 1.
        for (int t : whole)
            if (nth++ % 8 == 0) tolerances.insert(tolerances.end(), {t, t + 1});
        const int side = 256;
        // Rows 0 to 10 are left in the reference colour, with the reference pixel in the last of
        // them. The boundary pixels follow from row 11, the last row perhaps only partly filled.
        const int rows = kReferenceY + 1 + int(boundary.size() + side - 1) / side;
        // Source and result lie side by side with ten columns between: 50 + 256 + 10 puts the
        // result at column 316.
        QImage layer(kSourceLeft + side + 10 + side, kSourceTop + rows, QImage::Format_RGB32);
        layer.fill(reference);
        for (std::size_t i = 0; i < boundary.size(); ++i)
            layer.setPixel(kSourceLeft + int(i % side), kSourceTop + 11 + int(i / side), boundary[i]);
        layer.setPixel(kSourceLeft + kReferenceX, kSourceTop + kReferenceY, reference);
        // 200 and 201 lie on both sides of a whole distance; 765 is above even black against
        // white, 764.83.
        tolerances.insert(tolerances.end(), {200, 201, 400, 765});
        BackgroundReplacer replacer;
        for (int t : tolerances) {
            // Fresh copies for each tolerance, so no round sees what an earlier one drew.
            QImage fast = layer, plain = layer;
            Replacement colour;
            colour.color = 0xFF123456u;
            replacer.composeArea(fast, {side, rows}, colour, t, kSourceLeft + side + 10);
            test::composePlain(plain, {side, rows}, nullptr, {}, 0xFF123456u, t, kSourceLeft + side + 10);
            expectSameLayers(fast, plain, "boundary pixels");
        }
    }
}

TEST(BackgroundReplacer, FastCompositionEqualsThePlainFormulaOnRandomPictures) {
    const QSize layerSize(700, 260), area(257, 190);
    const int resultLeft = 350;
    const QImage large = randomPicture({300, 220}, 7), small = randomPicture({200, 150}, 8);
    struct Case {
        const char* what;
        const QImage* picture;
        float scale;
        QPoint offset;
        bool drawOnlyThePartNeeded = false;
    };
    // In the case moved past the area, 300 - 90 = 210 of the 257 columns and 220 - 60 = 160 of the
    // 190 rows are covered; the source must stay in the rest.
    const Case cases[] = {
        {"colour", nullptr, 1.0f, {}},
        {"picture", &large, 1.0f, {}},
        {"picture moved", &large, 1.0f, {21, 9}},
        {"picture moved past the area", &large, 1.0f, {90, 60}},  // leaves a strip uncovered
        {"picture averaged down", &large, 0.4f, {3, 0}},
        {"picture zoomed out", &large, 0.75f, {3, 0}},
        {"picture zoomed in", &large, 1.37f, {12, 30}},
        {"small picture zoomed in", &small, 1.1f, {0, 2}},
        {"picture zoomed out, nothing kept whole", &large, 0.75f, {3, 0}, true},
    };
    for (const auto& c : cases) {
        // The values above 765 exceed the greatest distance in the table, so there the whole
        // covered area is replaced, the scattered pixels included.
        for (int tolerance : {0, 1, 37, 120, 200, 201, 766, 767, 5000}) {
            QImage fast = layerWithSource(layerSize, area, 11 + tolerance);
            QImage plain = fast;
            BackgroundReplacer replacer;
            // The last case repeats the picture, zoom, offset and seeds of "picture zoomed out"
            // with the limit at 0. The limit may change how the zoom is done but not one pixel of
            // the result.
            if (c.drawOnlyThePartNeeded) replacer.setWholeZoomLimit(0);
            Replacement replacement;
            replacement.color = qRgb(250, 240, 10);
            QImage zoomed;
            if (c.picture) {
                const QImage& picture = *c.picture;
                replacement.picture = &picture;
                replacement.placement = {c.scale, std::int16_t(c.offset.x()), std::int16_t(c.offset.y())};
                // Multiplied as double and truncated: 220 x 1.37 = 301.4 gives 301 rows. A size
                // one off would move the edge between covered and uncovered pixels.
                const QSize z(int(picture.width() * double(c.scale)), int(picture.height() * double(c.scale)));
                // Below half size the expected picture is Qt's averaging one. From half size on it
                // comes from zoomInto, so this test judges the composition and leaves the sampling
                // to the next one.
                if (c.scale < 0.5f) {
                    zoomed = picture.scaled(z, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                } else {
                    zoomed = QImage(z, QImage::Format_RGB32);
                    zoomInto(picture, double(c.scale), zoomed, {0, 0});
                }
            }
            replacer.composeArea(fast, area, replacement, tolerance, resultLeft);
            test::composePlain(plain, area, c.picture ? &zoomed : nullptr, c.offset, replacement.color, tolerance,
                               resultLeft);
            expectSameLayers(fast, plain, c.what);
        }
    }
}

// The vector sampling against the plain one, pixel by pixel: parts of odd widths, beyond the
// picture's edges, pictures one pixel wide or high. Both do the same integer sums, so they agree
// exactly (a weight one off would change pixels by one at most: no slack is allowed).
TEST(BackgroundReplacer, ZoomSamplingEqualsThePlainLoopsOnRandomPicturesAndParts) {
    std::mt19937 rng(21);
    // Both ends are included, hence the + 1.
    auto uniform = [&rng](int low, int high) { return low + int(rng() % unsigned(high - low + 1)); };
    const QSize sizes[] = {{1, 1}, {1, 9}, {7, 1}, {2, 3}, {37, 23}, {64, 48}, {101, 67}};
    const double scales[] = {0.5, 0.51, 0.75, 0.99, 1.01, 1.37, 2.0, 3.7};
    for (const QSize size : sizes) {
        const QImage picture = randomPicture(size, std::uint32_t(size.width() * 1000 + size.height()));
        for (const double scale : scales) {
            for (int trial = 0; trial < 4; ++trial) {
                // May come out as 0, as for a picture one pixel wide at 0.5; the origin is then
                // drawn from 0 to 3.
                const int zw = int(size.width() * scale), zh = int(size.height() * scale);
                const QPoint origin(uniform(0, zw + 3), uniform(0, zh + 3));  // up to past the far edges
                // Neither image is filled first, so the sampling has to write each pixel, also
                // beyond the picture's edges. Widths from 1 to 41 include ones that leave a
                // remainder for any vector size.
                QImage fast(uniform(1, 41), uniform(1, 9), QImage::Format_RGB32), plain(fast.size(), fast.format());
                zoomInto(picture, scale, fast, origin);
                zoomIntoPlain(picture, scale, plain, origin);
                expectSameLayers(fast, plain, "zoomed part");
                // The helper does not end the test, so stop here at the first bad part and print
                // the input needed to repeat it.
                if (HasFailure()) {
                    ADD_FAILURE() << size.width() << " x " << size.height() << " at " << scale << " from ("
                                  << origin.x() << ", " << origin.y() << ")";
                    return;
                }
            }
        }
    }
}

// The composition samples a zoomed picture where it shows, row by row: it must show what the whole
// picture zoomed the plain way shows there.
TEST(BackgroundReplacer, ZoomedPictureComposedEqualsThePlainZoomOnRandomPicturesZoomsAndOffsets) {
    std::mt19937 rng(33);
    auto uniform = [&rng](int low, int high) { return low + int(rng() % unsigned(high - low + 1)); };
    struct Case {
        const char* what;
        QSize layer, area, picture;
        float scale;
        QPoint offset;
        int resultLeft;
        bool nothingKeptWhole = false;
    };
    // An offset of (-7, -3) puts the picture's corner 7 columns right of and 3 rows below the
    // source's, leaving those strips uncovered. On the narrow screen the result, columns 10 to
    // 240, lies over most of the source, columns 50 to 280.
    std::vector<Case> cases = {
        {"zoomed in, moved", {700, 260}, {257, 190}, {211, 161}, 1.37f, {12, 30}, 350},
        {"zoomed out to a half", {700, 260}, {201, 171}, {403, 343}, 0.5f, {5, 2}, 350},
        {"zoomed out, partly outside on the right and below", {700, 260}, {257, 190}, {300, 221}, 0.93f, {61, 30}, 350},
        {"moved the other way: a strip left and above uncovered",
         {700, 260},
         {257, 190},
         {300, 221},
         1.2f,
         {-7, -3},
         350},
        {"result partly off the layer", {500, 240}, {333, 181}, {345, 199}, 1.01f, {3, 0}, 250},
        {"narrow screen: result left of the source", {300, 160}, {231, 101}, {250, 120}, 1.02f, {0, 3}, 10},
        {"averaged down, too large to keep whole", {700, 260}, {257, 190}, {900, 700}, 0.4f, {9, 9}, 350, true},
        {"large enough for the rows to be shared", {1400, 500}, {651, 443}, {701, 451}, 1.05f, {6, 9}, 700},
    };
    for (int i = 0; i < 10; ++i) {  // odd sizes, zooms both ways, offsets up to past the far edge
        // At least 11 each way, or the area would have no pixel (10, 10) and nothing would be
        // composed. At most 140 wide, so the source ends before the result at column 200.
        const QSize area(uniform(11, 140), uniform(11, 90));
        const QSize picture(uniform(area.width() / 2, area.width() + 40),
                            uniform(area.height() / 2, area.height() + 40));
        // From 0.5 to 3.0, so the random cases stay out of the range below half size.
        const float scale = float(uniform(50, 300)) / 100.0f;
        const QPoint offset(uniform(0, int(picture.width() * scale) / 2),
                            uniform(0, int(picture.height() * scale) / 2));
        cases.push_back({"random", {400, 200}, area, picture, scale, offset, 200});
    }
    for (const auto& c : cases) {
        QImage fast = layerWithSource(c.layer, c.area, 17);
        QImage plain = fast;
        const QImage picture = randomPicture(c.picture, 19);
        BackgroundReplacer replacer;
        if (c.nothingKeptWhole) replacer.setWholeZoomLimit(0);
        Replacement replacement;
        replacement.picture = &picture;
        replacement.placement = {c.scale, std::int16_t(c.offset.x()), std::int16_t(c.offset.y())};
        replacer.composeArea(fast, c.area, replacement, 120, c.resultLeft);
        QImage zoomed(int(picture.width() * double(c.scale)), int(picture.height() * double(c.scale)),
                      QImage::Format_RGB32);
        // The plain sampling is expected even at 0.4, because that case keeps nothing whole. The
        // random-picture test above leaves the limit alone at 0.4 and expects Qt's averaging
        // instead; changing the limit's meaning affects both.
        zoomIntoPlain(picture, double(c.scale), zoomed, {0, 0});
        // The colour 0 is never used, as a picture is given.
        test::composePlain(plain, c.area, &zoomed, c.offset, 0, 120, c.resultLeft);
        expectSameLayers(fast, plain, c.what);
        if (HasFailure()) {
            ADD_FAILURE() << c.what << ": area " << c.area.width() << " x " << c.area.height() << ", picture "
                          << c.picture.width() << " x " << c.picture.height() << " at " << c.scale << " from ("
                          << c.offset.x() << ", " << c.offset.y() << ")";
            return;
        }
    }
}

// Zooming is our own bilinear sampling down to half size: it must look like the painter's smooth zoom.
TEST(BackgroundReplacer, ZoomingLooksLikeASmoothZoom) {
    QImage picture(64, 48, QImage::Format_RGB32);
    // A gentle slope in each channel, within 0 to 255 throughout, so small differences in sampling
    // position stay small in colour.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 4, y * 5, 255 - x * 2 - y));
    for (double scale : {0.5, 0.75, 0.99, 1.0, 1.01, 1.5, 2.0, 3.7}) {
        const QSize size(int(picture.width() * scale), int(picture.height() * scale));
        QImage ours(size, QImage::Format_RGB32);
        zoomInto(picture, scale, ours, {0, 0});
        QImage painters(size, QImage::Format_RGB32);
        painters.fill(Qt::white);
        QPainter p(&painters);
        // The target keeps its fraction: 64 x 0.99 is 63.36, not 63. Rounding it would make the
        // painter zoom by a slightly different factor than zoomInto.
        gfx::drawImage(p, picture, QRectF(0, 0, picture.width() * scale, picture.height() * scale),
                       QRectF(picture.rect()));
        p.end();
        expectSameLayers(ours, painters, "smooth zoom", 3);
    }
    // Mixing equal colours must give that colour back exactly; weights that did not add up to a
    // whole would darken or shift it.
    QImage plain(40, 30, QImage::Format_RGB32);
    plain.fill(qRgb(7, 130, 250));
    QImage zoomed(95, 71, QImage::Format_RGB32);
    zoomInto(plain, 2.4, zoomed, {0, 0});
    for (int y = 0; y < zoomed.height(); ++y)
        for (int x = 0; x < zoomed.width(); ++x) ASSERT_EQ(zoomed.pixel(x, y), qRgb(7, 130, 250));
}

TEST(BackgroundReplacer, ResultBesideTheSourceWhereverTheyOverlapAndNothingElseTouched) {
    struct Case {
        const char* what;
        QSize layer, area;
        int resultLeft;
    };
    // With the result over the source's right part, columns 250 to 349 belong to both. The plain
    // way copies the source before it draws, so the fast one must never take a pixel it has
    // already written for a source pixel.
    const Case cases[] = {
        {"side by side", {500, 200}, {120, 100}, 250},
        {"result over the source's right part", {500, 200}, {300, 100}, 250},
        {"result partly off the layer", {500, 200}, {400, 300}, 250},
        {"narrow screen: result left of the source", {300, 120}, {200, 100}, 10},
        {"source reaching past the layer", {120, 100}, {200, 100}, 60},
    };
    for (const auto& c : cases) {
        QImage fast = layerWithSource(c.layer, c.area, 5);
        QImage plain = fast;
        BackgroundReplacer replacer;
        Replacement colour;
        colour.color = qRgb(0, 0, 255);
        replacer.composeArea(fast, c.area, colour, 90, c.resultLeft);
        test::composePlain(plain, c.area, nullptr, {}, qRgb(0, 0, 255), 90, c.resultLeft);
        // Compares whole layers, so a stray write outside the result shows as well.
        expectSameLayers(fast, plain, c.what);
    }
}

TEST(BackgroundReplacer, SourceWithoutPixelTenTenIsLeftAloneAndNothingIsReadOutside) {
    // Ten columns are numbered 0 to 9, so a side of 10 is just too short and 11 is the smallest
    // that works.
    for (QSize area : {QSize(10, 50), QSize(50, 10), QSize(0, 0), QSize(10, 10)}) {
        QImage layer = layerWithSource({300, 120}, area, 3);
        const QImage before = layer;
        BackgroundReplacer replacer;
        Replacement colour;
        colour.color = qRgb(9, 9, 9);
        EXPECT_EQ(replacer.composeArea(layer, area, colour, 300, 150), ComposeOutcome::SourceTooSmall);
        EXPECT_EQ(layer, before);
    }
    // An 11 x 11 area on layers that end right at it, or before its pixel (10, 10).
    for (QSize layerSize : {QSize(61, 61), QSize(55, 55), QSize(40, 40)}) {
        QImage layer(layerSize, QImage::Format_RGB32);
        layer.fill(kBackdrop);
        QImage plain = layer;
        BackgroundReplacer replacer;
        Replacement colour;
        colour.color = qRgb(200, 0, 0);
        // Composed even where the layer ends before the reference pixel: the outcome depends on
        // the area's size, not on how much of it the layer holds.
        EXPECT_EQ(replacer.composeArea(layer, {11, 11}, colour, 50, 30), ComposeOutcome::Composed);
        // QImage::copy gives black beyond the layer. On the 55 x 55 one that includes the
        // reference pixel, so source columns 5 to 10 match it and turn red, while the backdrop,
        // over 320 away from black, stays.
        test::composePlain(plain, {11, 11}, nullptr, {}, qRgb(200, 0, 0), 50, 30);
        expectSameLayers(layer, plain, "tiny layer");
    }
}

TEST(BackgroundReplacer, PlacementKeysAndTheirFloors) {
    struct Case {
        int key;
        BackgroundPlacement before, after;
    };
    // D and S take 3 off an offset but stop at 0, so 1 and 2 both become 0 and 4 becomes 1. A and
    // W add 3, and 32766 stops at 32767, the largest 16-bit value. N does not take the scale below
    // 0.01.
    const Case cases[] = {
        {'D', {1.0f, 1, 0}, {1.0f, 0, 0}},
        {'D', {1.0f, 2, 0}, {1.0f, 0, 0}},
        {'D', {1.0f, 4, 0}, {1.0f, 1, 0}},
        {'S', {1.0f, 0, 1}, {1.0f, 0, 0}},
        {'S', {1.0f, 0, 2}, {1.0f, 0, 0}},
        {'S', {1.0f, 0, 9}, {1.0f, 0, 6}},
        {'A', {1.0f, 0, 0}, {1.0f, 3, 0}},
        {'W', {1.0f, 0, 30}, {1.0f, 0, 33}},
        {'A', {1.0f, 32766, 0}, {1.0f, 32767, 0}},  // no wrap to the far side
        {'N', {0.01f, 0, 0}, {0.01f, 0, 0}},
        {'N', {1.0f, 0, 0}, {float(1.0 - 0.01), 0, 0}},
        {'M', {1.0f, 0, 0}, {float(1.0 + 0.01), 0, 0}},
    };
    for (const auto& c : cases) {
        BackgroundPlacement p = c.before;
        EXPECT_TRUE(applyPlacementKey(c.key, p)) << char(c.key);
        // Compared exactly, so the step has to be computed in double and rounded to float once, as
        // in the expected values.
        EXPECT_EQ(p.scale, c.after.scale) << char(c.key);
        EXPECT_EQ(p.offsetX, c.after.offsetX) << char(c.key) << " at " << c.before.offsetX;
        EXPECT_EQ(p.offsetY, c.after.offsetY) << char(c.key) << " at " << c.before.offsetY;
    }
    BackgroundPlacement p;
    EXPECT_FALSE(applyPlacementKey('Q', p));
    EXPECT_FALSE(applyPlacementKey(187, p));
}

TEST(BackgroundReplacer, AreaIsTheFileSizeAtTheZoomTruncated) {
    // 4000 x 1.01f is 4039.99996 in double, cut to 4039. Multiplied in float it would round to
    // 4040, a column more.
    EXPECT_EQ(composedArea({4000, 3000}, 1.01f), QSize(4039, 3029));  // 1.01f lies just under 1.01
    EXPECT_EQ(composedArea({200, 100}, 3.02f), QSize(603, 301));
    EXPECT_EQ(composedArea({200, 100}, 1.0f), QSize(200, 100));
    EXPECT_EQ(composedArea({200, 100}, 0.04f), QSize(7, 3));  // 0.04f lies under 0.04 too
    // Pixel counts are compared, not sides: 10000 against 10100 here, and 10000 against 10000 in
    // the next line.
    EXPECT_TRUE(backgroundTooSmall({100, 100}, {101, 100}));
    EXPECT_FALSE(backgroundTooSmall({1000, 10}, {100, 100}));  // as many pixels, another shape
    EXPECT_TRUE(backgroundTooSmall({0, 0}, {1, 1}));
}

TEST(BackgroundReplacer, ComposeTakesTheDecodedSourcesSizeAndDrawsAtHalfTheScreenWidth) {
    QImage backgroundPicture(60, 40, QImage::Format_RGB32);
    backgroundPicture.fill(qRgb(0, 200, 0));

    // An odd width shows the rounding: 301 / 2 puts the result at column 150.
    QImage layer(301, 150, QImage::Format_RGB32);
    layer.fill(kBackdrop);
    BackgroundReplacer replacer;
    BackgroundReplacer::Request request;
    request.sourceSize = {30, 20};
    request.imageScale = 2.0f;
    request.tolerance = 200;
    request.screenWidth = 301;
    // The source size is valid here, but neither a colour nor a picture has been set.
    EXPECT_EQ(replacer.compose(layer, request), ComposeOutcome::NothingChosen);

    request.color = rgbToTColor(255, 0, 0);
    EXPECT_EQ(replacer.compose(layer, request), ComposeOutcome::Composed);
    // 60 x 40 at x = 150: red there, nothing else changed.
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x) {
            // The source, columns 50 to 109, ends before the result and must keep its backdrop
            // colour.
            const bool inResult = x >= 150 && x < 210 && y >= 50 && y < 90;
            ASSERT_EQ(layer.pixel(x, y), inResult ? qRgb(255, 0, 0) : kBackdrop) << x << ", " << y;
        }

    request.background = &backgroundPicture;  // wins over the colour
    request.placement = {1.0f, 10, 0};        // covers 50 of the 60 columns
    EXPECT_EQ(replacer.compose(layer, request), ComposeOutcome::Composed);
    EXPECT_EQ(layer.pixel(150, 60), qRgb(0, 200, 0));
    EXPECT_EQ(layer.pixel(199, 60), qRgb(0, 200, 0));
    // The first composition left this pixel red. The result is drawn again as a whole from the
    // source, so uncovered columns return to the backdrop and keep nothing of an earlier result.
    EXPECT_EQ(layer.pixel(200, 60), kBackdrop);  // uncovered: the source stays

    // Without a source size nothing is composed, although a picture and a colour are both still
    // set.
    request.sourceSize = {};
    EXPECT_EQ(replacer.compose(layer, request), ComposeOutcome::NothingChosen);
}
