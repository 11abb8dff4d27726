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
    // `layer` is the picture layer, with the source drawn at `source` at `state.ImageScale`;
    // `sourceFile` the opened picture's name (empty: none is open), whose size is the one given
    // to setSourcePicture. A non-empty `backgroundFile` means the picture given to
    // setBackgroundPicture. Does nothing unless a colour or a background picture has been chosen.
    void ComposeBackground(QImage& layer, const CaptureState& state, const QString& sourceFile,
                           const QString& backgroundFile, std::optional<TColor> color, int tolerance,
                           QPoint source = {capture::kSourceLeft, capture::kSourceTop});

    // The opened picture's size, as it was decoded when it was opened: the area composed.
    void setSourcePicture(QSize decodedSize) { sourceSize_ = decodedSize; }

    // The background picture, decoded when it was chosen. See-through parts show white.
    void setBackgroundPicture(const QImage& picture);

private:
    capture::BackgroundReplacer replacer_;  // keeps the zoomed background between keystrokes
    QSize sourceSize_;
    QImage background_;
};

}  // namespace kivo
