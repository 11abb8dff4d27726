#include "core/Countdown.h"

#include <Qt>

namespace kivo {

int boardShortcutButton(int key) {
    switch (key) {
        case Qt::Key_F3: return 13;  // clear
        case Qt::Key_F4: return 16;  // plain board colour
        case Qt::Key_F5: return 1;   // pencil
        case Qt::Key_F6: return 2;   // line
        case Qt::Key_F7: return 3;   // arrow
        case Qt::Key_F8: return 8;   // text
        case Qt::Key_Escape: return 17;  // back to the desktop
        default: return 0;
    }
}

}  // namespace kivo
