#include <gtest/gtest.h>

#include <Qt>

#include "core/WidthBox.h"

using namespace kivo;

TEST(WidthBoxKeys, TakesDigitsAndBackspaceOnly) {
    struct Case {
        int key;
        QString text;
        bool accepted;
    };
    const Case cases[] = {
        {Qt::Key_0, "0", true},
        {Qt::Key_9, "9", true},
        {Qt::Key_Backspace, "\b", true},
        {Qt::Key_A, "a", false},
        {Qt::Key_Minus, "-", false},
        {Qt::Key_Space, " ", false},
        {Qt::Key_Return, "\r", false},
        {Qt::Key_V, QString(QChar(0x16)), false},  // Ctrl+V
        {Qt::Key_C, QString(QChar(0x03)), false},  // Ctrl+C
        {Qt::Key_Left, "", true},
        {Qt::Key_Delete, QString(QChar(0x7F)), true},
        {Qt::Key_unknown, QString::fromUtf8("四"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(widthBoxAcceptsKey(c.key, c.text), c.accepted) << "key " << c.key;
}

TEST(WidthBoxSizes, AnyIntegerGivesABoundedSize) {
    constexpr int kMax = kLargestUsefulSide;
    struct Case {
        int width;
        int pen, eraser, magnified;
    };
    const Case cases[] = {
        {4, 4, 40, 400},
        {10, 10, 100, 1000},
        {11, 11, 110, 1000},  // the magnifier goes no further than ten times
        {0, 0, 0, 0},
        {-5, -5, -50, 0},  // a negative square lies up and to the left; nothing to magnify
        {2147483647, kMax, kMax, 1000},
        {214748365, kMax, kMax, 1000},  // ten times this is just past the int range
        {-2147483648, -kMax, -kMax, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(drawablePenWidth(c.width), c.pen) << c.width;
        EXPECT_EQ(eraserSide(c.width), c.eraser) << c.width;
        EXPECT_EQ(magnifiedSide(c.width), c.magnified) << c.width;
    }
}
