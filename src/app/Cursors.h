#pragma once
#include <QCursor>

#include "tools/Tools.h"

namespace kivo {

// The program's cursor for a cursor value; 1 is the pencil drawn by the program.
QCursor cursorFor(TCursor value);

// Loads the pencil into slot 1, replacing what was there. A failed load leaves the arrow.
void installPencilCursor();

}  // namespace kivo
