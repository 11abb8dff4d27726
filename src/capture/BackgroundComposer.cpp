#include "capture/BackgroundComposer.h"

namespace kivo {

void BackgroundComposer::ComposeBackground(QImage& layer, const CaptureState& state, const QString& sourceFile,
                                           const QString& backgroundFile, std::optional<TColor> color,
                                           int tolerance) {
    capture::BackgroundReplacer::Request request;
    request.sourceFile = sourceFile;
    request.imageScale = state.ImageScale;
    request.backgroundFile = backgroundFile;
    request.color = color;
    request.placement = {state.BackgroundScale, state.BackgroundOffsetX, state.BackgroundOffsetY};
    request.tolerance = tolerance;
    request.screenWidth = layer.width();  // the layer is the screen's size
    replacer_.compose(layer, request);
}

}  // namespace kivo
