#pragma once
// Replaces the plain background of the opened picture by a colour or another picture and draws
// the result beside it on the capture window's picture layer.
#include <QImage>
#include <QString>
#include <optional>

#include "capture/CaptureState.h"
#include "core/Colors.h"

namespace kivo {

class BackgroundComposer {
public:
    // `layer` is the picture layer, with the source drawn at (50, 50) at `state.ImageScale`;
    // `sourceFile` the opened picture (empty: none). Does nothing unless a colour or a
    // background picture has been chosen.
    void ComposeBackground(QImage& layer, const CaptureState& state, const QString& sourceFile,
                           const QString& backgroundFile, std::optional<TColor> color, int tolerance);
};

}  // namespace kivo
