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
        {Qt::Key_0, "0", true},          {Qt::Key_9, "9", true},
        {Qt::Key_Backspace, "\b", true}, {Qt::Key_A, "a", false},
        {Qt::Key_Minus, "-", false},     {Qt::Key_Space, " ", false},
        {Qt::Key_Return, "\r", false},   {Qt::Key_V, QString(QChar(0x16)), false},  // Ctrl+V
        {Qt::Key_C, QString(QChar(0x03)), false},                                   // Ctrl+C
        {Qt::Key_Left, "", true},        {Qt::Key_Delete, QString(QChar(0x7F)), true},
        {Qt::Key_unknown, QString::fromUtf8("四"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(widthBoxAcceptsKey(c.key, c.text), c.accepted) << "key " << c.key;
}
