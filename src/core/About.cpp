/*
 * Stores the two About lines as scrambled bytes and turns them back into text on request. The same
 * XOR runs in both directions, so UnscrambleText differs by direction only in how it treats the
 * last byte. aboutText unscrambles both lines on each call and joins them.
 */
#include "core/About.h"

namespace kivo {

namespace {
constexpr std::uint8_t kKey = 0x5B;
constexpr char kTrailer = '~';

// Stored scrambled so the text is not lying in the binary for anyone to edit.
constexpr char kAboutLine1[] =
    "\x11\x30\x2e\x30\xb9\xc9\xe9\xb6\xff\xc1\xb7\xce\xeb\xb3\xc9\xf4\x6a\x79\x66\x7e\xa1\xf1\xd6\xa7\xfa\xfb"
    "\xa6\xfb\xd2\xa2\xe0\xc1\x92\xf9\xfd\x99\xf7\xee\x95\xf3\xd2\x96\xea\xf3\x93\xc4\xfb\x8e\xd3\xfc\x8e\xe6"
    "\xd7\x8b\xdf\xcb\x85\xf8\xdd\x81\xfb\xda\x7e";
constexpr char kAboutLine2[] =
    "\xbc\xd3\xd2\xb9\xff\xd1\xb5\xce\xf0\xb4\xd6\xec\xb1\xee\xc7\xae\xd6\xe1\xaf\xd6\xf3\xab\xd1\xfc\xa6\xf9"
    "\xcb\xa8\xfa\xc9\xad\xe1\xf5\x9f\xf1\xf4\x9b\xe1\xf4\x94\xf0\xc8\x98\xd9\xc4\x9d\xd3\xc8\x89\xe9\xea\x7e";
}  // namespace

QByteArray UnscrambleText(const QByteArray& text, std::uint8_t direction) {
    QByteArray out;
    if (direction == 0) {
        // Stops one byte early, so the trailer is dropped without being looked at; empty input
        // gives empty output.
        for (qsizetype i = 1; i < text.size(); ++i)
            out.append(char((std::uint8_t(text[i - 1]) ^ std::uint8_t(i) ^ kKey) & 0xFF));
    } else if (direction == 1) {
        // Positions count from 1 and wrap at 256: 'A' (0x41) first becomes 0x41 ^ 0x01 ^ 0x5B =
        // 0x1B, and the same step on 0x1B gives 0x41 back.
        for (qsizetype i = 1; i <= text.size(); ++i)
            out.append(char((std::uint8_t(text[i - 1]) ^ std::uint8_t(i) ^ kKey) & 0xFF));
        out.append(kTrailer);
    }
    return out;
}

QString aboutText() {
    // The - 1 leaves out the literal's closing NUL, which would otherwise be dropped in place of
    // the trailer.
    const QByteArray first = UnscrambleText(QByteArray(kAboutLine1, sizeof kAboutLine1 - 1), 0);
    const QByteArray second = UnscrambleText(QByteArray(kAboutLine2, sizeof kAboutLine2 - 1), 0);
    return QString::fromUtf8(first) + QStringLiteral("\r\r") + QString::fromUtf8(second);
}

}  // namespace kivo
