#include "core/WidthBox.h"

#include <Qt>

namespace kivo {

bool widthBoxAcceptsKey(int key, const QString& text) {
    if (text.isEmpty() || key == Qt::Key_Delete) return true;
    const QChar c = text.at(0);
    return c == QChar(8) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

}  // namespace kivo
