#include "board/BoardModel.h"

#include <QPainter>

#include "platform/Platform.h"

namespace kivo {

QImage blankBitmap(const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(0xFFFFFFFFu);
    return image;
}

std::vector<QRect> drawGridInto(QImage& layer, bool blackBoard) {
    layer.fill(0xFFFFFFFFu);
    const QRgb ink = blackBoard ? qRgb(0, 128, 0) : qRgb(0, 0, 0);
    const int w = layer.width(), h = layer.height();
    std::vector<QRect> lines;
    // A 1-pixel dotted pen: every other pixel along each line.
    for (int x = 0; x < w; x += 50) {
        for (int y = 0; y < h; y += 2) layer.setPixel(x, y, ink);
        lines.emplace_back(x, 0, 1, h);
    }
    // Counted from the bottom edge, so the grid is anchored at the bottom-left corner.
    for (int y = h; y >= 0; y -= 50) {
        if (y >= h) continue;
        auto* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < w; x += 2) row[x] = ink;
        lines.emplace_back(0, y, w, 1);
    }
    return lines;
}

QImage grabDesktop(Platform& platform, const QSize& size, QImage reuse) {
    const ScreenSize physical = platform.desktopSize();
    if (physical.width <= 0 || physical.height <= 0 || size.isEmpty()) return {};
    const QSize desktop(physical.width, physical.height);
    // A fresh full-screen buffer costs page faults on every pixel: reuse one nobody else shows.
    QImage shot = (reuse.size() == desktop && reuse.format() == QImage::Format_RGB32 && reuse.isDetached())
                      ? std::move(reuse)
                      : QImage(desktop, QImage::Format_RGB32);
    if (shot.isNull()) return {};
    const PixelTarget target{shot.bits(), shot.width(), shot.height(), int(shot.bytesPerLine())};
    if (!platform.grabDesktop(target)) return {};
    if (shot.size() == size) return shot;
    return shot.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

BoardModel::BoardModel(const QSize& screenSize)
    : PageBitmap(blankBitmap(screenSize)),
      UndoBitmap(screenSize, QImage::Format_RGB32),
      size_(screenSize),
      grid_(blankBitmap(screenSize)),
      overlay_(blankBitmap(screenSize)) {
    state.DrawState = -1;
}

void BoardModel::notify(const QRect& area) {
    const QRect r = area.intersected(QRect(QPoint(0, 0), size_));
    if (!r.isEmpty() && changed) changed(r);
}

void BoardModel::publish(const QRect& area) {
    // The layer reads PageBitmap in place: drawing is always followed by publication,
    // so no copy of the whole page is needed to show the page as last published.
    const QRect r = area.intersected(QRect(QPoint(0, 0), size_));
    if (!pageShown_) {
        pageShown_ = true;
        pageInked_ = QRect(QPoint(0, 0), size_);  // a new page may hold anything
        notify(pageInked_);
        return;
    }
    pageInked_ = pageInked_.united(r);
    notify(r);
}

void BoardModel::ClearPage() {
    pageShown_ = false;
    pageInked_ = QRect();
    PageBitmap = blankBitmap(size_);
    clearOverlay();
    notify(QRect(QPoint(0, 0), size_));
}

void BoardModel::DrawGrid() {
    gridLines_ = drawGridInto(grid_, color_ == clBlack);
    if (gridVisible_) notify(QRect(QPoint(0, 0), size_));
}

void BoardModel::setBackground(const QImage& picture) {
    background_ = picture;
    notify(QRect(QPoint(0, 0), size_));
}

void BoardModel::clearBackground() { setBackground(QImage()); }

void BoardModel::setColor(TColor color) {
    if (color_ == color) return;
    color_ = color;
    if (background_.isNull()) notify(QRect(QPoint(0, 0), size_));
}

void BoardModel::setGridVisible(bool visible) {
    if (gridVisible_ == visible) return;
    gridVisible_ = visible;
    notify(QRect(QPoint(0, 0), size_));
}

void BoardModel::overlayChanged(const QRect& area) {
    const QRect r = area.intersected(QRect(QPoint(0, 0), size_));
    overlayInked_ = overlayInked_.united(r);
    notify(r);
}

void BoardModel::clearOverlay() {
    if (overlayInked_.isEmpty()) return;
    const QRect was = overlayInked_;
    QPainter p(&overlay_);
    p.fillRect(was, Qt::white);
    p.end();
    overlayInked_ = QRect();
    notify(was);
}

LayerStack BoardModel::layers() const {
    LayerStack s;
    s.background = &background_;
    s.backgroundColor = toRgb(color_);
    if (gridVisible_) s.layers[0] = {&grid_, gridLines_};
    if (pageShown_) s.layers[1] = {&PageBitmap, {pageInked_}};
    s.layers[2] = {&overlay_, {overlayInked_}};
    return s;
}

}  // namespace kivo
