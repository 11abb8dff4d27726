#pragma once
// The About box's text, kept scrambled in the program, and the scrambler.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace kivo {

// Direction 0 unscrambles (and drops the trailing marker), 1 scrambles (and appends it);
// any other direction gives nothing.
QByteArray UnscrambleText(const QByteArray& text, std::uint8_t direction);

// The text of the About box: the two stored lines, two carriage returns between them.
QString aboutText();

}  // namespace kivo
