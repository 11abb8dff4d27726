#include "capture/BackgroundComposer.h"

namespace kivo {

void BackgroundComposer::ComposeBackground(QImage&, const CaptureState&, const QString& sourceFile,
                                           const QString& backgroundFile, std::optional<TColor> color, int) {
    if (sourceFile.isEmpty() || (!color && backgroundFile.isEmpty())) return;
    // The replacement itself is not written yet.
}

}  // namespace kivo
