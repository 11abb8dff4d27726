/*
 * Hands out the web address the build sets through KIVO_MAKER_URL, which must be a string literal
 * for QStringLiteral to take it.
 */
#include "core/AppInfo.h"

#ifndef KIVO_MAKER_URL
#define KIVO_MAKER_URL ""
#endif

namespace kivo {

QString makerWebAddress() { return QStringLiteral(KIVO_MAKER_URL); }

}  // namespace kivo
