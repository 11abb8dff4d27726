#include "capture/BackgroundComposer.h"

#include "imaging/PictureFile.h"

namespace kivo {

void BackgroundComposer::ComposeBackground(QImage& layer, const CaptureState& state, const QString& sourceFile,
                                           const QString& backgroundFile, std::optional<TColor> color, int tolerance,
                                           QPoint source) {
    if (sourceFile.isEmpty()) return;
    capture::BackgroundReplacer::Request request;
    request.sourceSize = sourceSize_;  // not the file on disk, which may have changed since
    request.imageScale = state.ImageScale;
    if (!backgroundFile.isEmpty() && !background_.isNull()) request.background = &background_;
    request.color = color;
    request.placement = {state.BackgroundScale, state.BackgroundOffsetX, state.BackgroundOffsetY};
    request.tolerance = tolerance;
    request.screenWidth = layer.width();  // the layer is the screen's size
    request.source = source;
    replacer_.compose(layer, request);
}

void BackgroundComposer::setBackgroundPicture(const QImage& picture) {
    // As on a fresh canvas; the composition then needs no alpha.
    background_ = flattenOver(picture, Qt::white);
}

}  // namespace kivo
