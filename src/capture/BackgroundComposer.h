#pragma once
// Replaces the plain background of the opened picture by a colour or another picture and draws
// the result beside it on the capture window's picture layer.
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

#include "capture/BackgroundReplacer.h"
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

    // A picture file's size in pixels; 0 x 0 when it cannot be read.
    QSize pictureSize(const QString& file) { return replacer_.pictureSize(file); }

private:
    capture::BackgroundReplacer replacer_;  // keeps the decoded background between keystrokes
};

}  // namespace kivo
