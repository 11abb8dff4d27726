#pragma once
#include <QString>

namespace kivo {

// The application's own title: error boxes are captioned with it.
inline QString applicationTitle() { return QStringLiteral("Kivo电子白板"); }

// The caption every message box of the program carries.
inline QString promptCaption() { return QStringLiteral("提示"); }

// The maker's web address, a setting of the build.
QString makerWebAddress();

// The class name a running copy is recognised by.
inline constexpr const char* kToolbarClassName = "TForm_mupa";
inline constexpr const char* kBoardClassName = "TForm_flash";

}  // namespace kivo
