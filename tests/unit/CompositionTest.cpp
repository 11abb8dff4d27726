/*
 * Checks how composeLayers merges a board background and a stack of see-through layers into one
 * output image. Each test fills small pictures with white, which counts as empty, sets single
 * pixels as ink, and puts pointers to the pictures into a LayerStack together with the rectangles
 * to compose. It then reads pixels back from the output. The stack only points at the pictures, so
 * they have to outlive the call.
 */
#include <gtest/gtest.h>

#include "board/Composition.h"

using namespace kivo;

namespace {
QImage filled(QRgb colour, QSize size = {8, 4}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}
}  // namespace

TEST(Composition, PureWhiteIsSeeThroughAndEveryOtherColourCovers) {
    const QRgb background = qRgb(10, 20, 30);
    struct Case {
        QRgb ink;
        QRgb shown;
    };
    const Case cases[] = {
        {qRgb(255, 255, 255), background},           // pure white: the layer below shows
        {qRgb(255, 250, 250), qRgb(255, 250, 250)},  // white ink is near-white and shows
        {qRgb(254, 255, 255), qRgb(254, 255, 255)}, {qRgb(0, 0, 0), qRgb(0, 0, 0)}, {qRgb(255, 0, 0), qRgb(255, 0, 0)},
    };
    const QImage bg = filled(background);
    for (const auto& c : cases) {
        QImage page = filled(0xFFFFFFFF);
        page.setPixel(3, 2, c.ink);
        LayerStack stack;
        stack.background = &bg;
        // Only the middle layer is set; the layers below and above it keep their defaults and must
        // add nothing.
        stack.layers[1] = {&page, {page.rect()}};
        QImage out(page.size(), QImage::Format_RGB32);
        composeLayers(stack, page.rect(), out);
        EXPECT_EQ(out.pixel(3, 2), c.shown) << std::hex << c.ink;
        EXPECT_EQ(out.pixel(0, 0), background);
    }
}

TEST(Composition, HigherLayersCoverLowerOnesAndColourShowsWithoutAPicture) {
    QImage grid = filled(0xFFFFFFFF), page = filled(0xFFFFFFFF), overlay = filled(0xFFFFFFFF);
    // Row 1 holds one case per column: 0 has no ink, 1 only the grid's, 2 the grid's under the
    // page's, 3 the page's under the overlay's.
    grid.setPixel(1, 1, qRgb(0, 0, 0));
    grid.setPixel(2, 1, qRgb(0, 0, 0));
    page.setPixel(2, 1, qRgb(255, 0, 0));
    page.setPixel(3, 1, qRgb(255, 0, 0));
    overlay.setPixel(3, 1, qRgb(0, 0, 255));
    LayerStack stack;
    stack.backgroundColor = qRgb(0, 128, 0);  // no background picture: the board colour
    stack.layers = {SeeThroughLayer{&grid, {grid.rect()}}, SeeThroughLayer{&page, {page.rect()}},
                    SeeThroughLayer{&overlay, {overlay.rect()}}};
    QImage out(grid.size(), QImage::Format_RGB32);
    composeLayers(stack, grid.rect(), out);
    EXPECT_EQ(out.pixel(0, 1), qRgb(0, 128, 0));
    EXPECT_EQ(out.pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(2, 1), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(3, 1), qRgb(0, 0, 255));
}

TEST(Composition, ComposesAnAreaIntoTheOriginOfTheOutput) {
    QImage bg(8, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) bg.setPixel(x, y, qRgb(x * 10, y * 10, 0));
    QImage page = filled(0xFFFFFFFF);
    page.setPixel(6, 3, qRgb(1, 2, 3));
    LayerStack stack;
    stack.background = &bg;
    stack.layers[1] = {&page, {QRect(6, 3, 1, 1)}};
    QImage out(3, 2, QImage::Format_RGB32);
    // Output (x, y) shows board (x + 4, y + 2): (1, 1) reads board (5, 3), which is qRgb(50, 30,
    // 0), and (2, 1) reads the inked pixel (6, 3).
    composeLayers(stack, QRect(4, 2, 3, 2), out);
    EXPECT_EQ(out.pixel(0, 0), qRgb(40, 20, 0));
    EXPECT_EQ(out.pixel(1, 1), qRgb(50, 30, 0));
    EXPECT_EQ(out.pixel(2, 1), qRgb(1, 2, 3));
}
