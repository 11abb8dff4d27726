/*
 * Checks that the scrambled storage of the about text can be undone, and that a PowerPoint window
 * is found by its title.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "core/About.h"
#include "core/WindowTitles.h"

using namespace kivo;

TEST(About, ScramblingIsUndoneByUnscramblingAndOtherDirectionsGiveNothing) {
    for (const QByteArray& text : {QByteArray("Kivo"), QByteArray("白板 0.1"), QByteArray()}) {
        // The empty text is stored as 1 byte, the trailing character alone, and still comes back
        // empty.
        const QByteArray stored = UnscrambleText(text, 1);
        EXPECT_EQ(stored.size(), text.size() + 1) << "a trailing character is appended";
        EXPECT_EQ(UnscrambleText(stored, 0), text);
    }
    // Each byte is masked with its position and the key: the same byte scrambles differently.
    const QByteArray twice = UnscrambleText("aa", 1);
    EXPECT_NE(twice[0], twice[1]);
    EXPECT_TRUE(UnscrambleText("abc", 2).isEmpty());
    EXPECT_TRUE(UnscrambleText("abc", 255).isEmpty());
}

TEST(About, TheTextIsTwoReadableLinesSeparatedByTwoCarriageReturns) {
    const QString text = aboutText();
    const QStringList lines = text.split(QStringLiteral("\r\r"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Kivo电子白板")));
    EXPECT_FALSE(lines[1].isEmpty());
    // Qt puts this character where bytes cannot be decoded, so finding it would mean they were
    // damaged on the way.
    EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
}

TEST(WindowTitles, FindsTheFirstPowerPointTitleInAnyCase) {
    struct Case {
        std::vector<std::string> titles;
        int found;
    };
    // `found` is the index of the first match, -1 for none. The whole word must lie within the
    // characters read: 245 + 10 = 255 just fits, 250 + 10 = 260 does not.
    const Case cases[] = {
        {{}, -1},
        {{"Deck - PowerPoint Slide Show", "Editor"}, 0},
        {{"", "notes.txt", "deck - powerpoint", "POWERPOINT"}, 2},
        {{"Power Point", "PPT"}, -1},
        {{std::string(250, 'x') + "POWERPOINT"}, -1},  // beyond the 255 characters read
        {{std::string(245, 'x') + "PowerPoint"}, 0},
        {{"幻灯片 - PowerPoint"}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(findPowerPointWindow(c.titles), c.found);
}
