#include "board/BoardModel.h"

#include <QPainter>

#include <algorithm>

#include "platform/Platform.h"

namespace kivo {

QImage blankBitmap(const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(0xFFFFFFFFu);
    return image;
}

QImage fittedBitmap(const QImage& image, const QSize& size) {
    if (image.isNull() || image.size() == size) return image;
    QImage fitted = blankBitmap(size);
    QPainter p(&fitted);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), image);
    p.end();
    return fitted;
}

QImage pageBitmap(const QImage& picture, const QSize& board) {
    return fittedBitmap(picture, picture.size().expandedTo(board));
}

namespace {

void giveBackLent(void* info) {
    auto* giveBack = static_cast<std::function<void()>*>(info);
    if (*giveBack) (*giveBack)();
    delete giveBack;
}

// A picture over pixels the platform lends, so that the grab lands in it without a copy;
// the pixels go back when the last copy of the picture is gone. Null when none are lent.
QImage lentPicture(Platform& platform, ScreenSize size) {
    LentPixels lent = platform.lendDesktopPixels(size);
    const PixelTarget& t = lent.target;
    if (!t.bits) return {};
    return QImage(t.bits, t.width, t.height, t.bytesPerLine, QImage::Format_RGB32, giveBackLent,
                  new std::function<void()>(std::move(lent.giveBack)));
}

// Sets the alpha byte of every pixel: a Format_RGB32 picture's readers may rely on it.
void makeOpaque(uchar* bits, int width, int height, qsizetype bytesPerLine) {
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(bits + bytesPerLine * y);
        for (int x = 0; x < width; ++x) row[x] |= 0xFF000000u;
    }
}

}  // namespace

QImage grabDesktop(Platform& platform, const QSize& size, QImage reuse, SnapshotAlpha alpha) {
    const ScreenSize physical = platform.desktopSize();
    return grabDesktopArea(platform, QRect(0, 0, physical.width, physical.height), size, std::move(reuse), alpha);
}

QImage grabDesktopArea(Platform& platform, const QRect& area, const QSize& size, QImage reuse, SnapshotAlpha alpha) {
    if (area.isEmpty() || size.isEmpty()) return {};
    const QSize desktop = area.size();
    const ScreenSize physical{desktop.width(), desktop.height()};
    // A fresh full-screen buffer costs page faults on every pixel: reuse one nobody else shows.
    QImage shot;
    if (reuse.size() == desktop && reuse.format() == QImage::Format_RGB32 && reuse.isDetached()) {
        shot = std::move(reuse);
    } else {
        reuse = QImage();  // its pixels may be the ones the platform can lend again
        shot = lentPicture(platform, physical);
        if (shot.isNull()) shot = QImage(desktop, QImage::Format_RGB32);
    }
    if (shot.isNull()) return {};
    const PixelTarget target{shot.bits(), shot.width(), shot.height(), int(shot.bytesPerLine())};
    if (!platform.grabDesktopArea(target, {area.x(), area.y(), area.width(), area.height()})) return {};
    if (alpha == SnapshotAlpha::AsGrabbed && shot.size() == size) return shot;
    // The pixels were just written through bits(): they are ours alone.
    makeOpaque(shot.bits(), shot.width(), shot.height(), shot.bytesPerLine());
    if (shot.size() == size) return shot;
    return shot.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

BoardModel::BoardModel(const QSize& screenSize) : size_(screenSize) {}

void BoardModel::resize(const QSize& screenSize) {
    if (screenSize == size_) return;
    size_ = screenSize;
    // Nothing is cropped, so the ink beyond a smaller screen is there again when it grows.
    if (!PageBitmap.isNull()) PageBitmap = pageBitmap(PageBitmap, size_);
    overlay_ = QImage();
    overlayInked_ = QRect();
    notify(QRect(QPoint(0, 0), size_));
}

void BoardModel::setScreenArea(const QRect& area) {
    area_ = area;
    resize(area.size());
}

bool BoardModel::takeSnapshot(Platform& platform, SnapshotAlpha alpha) {
    QImage shot = area_.isNull() ? grabDesktop(platform, size_, std::move(ScreenBitmap), alpha)
                                 : grabDesktopArea(platform, area_, size_, std::move(ScreenBitmap), alpha);
    const bool grabbed = !shot.isNull();
    if (!grabbed) {
        // An unreadable desktop still leaves a screen-sized snapshot: a plain white page, which
        // reads as a board to draw on where black would read as a fault.
        shot = QImage(size_, QImage::Format_RGB32);
        shot.fill(Qt::white);
    }
    ScreenBitmap = std::move(shot);
    forgetUnheld();
    if (grabbed && alpha == SnapshotAlpha::AsGrabbed) unsettled_.push_back(ScreenBitmap.cacheKey());
    return grabbed;
}

void BoardModel::takeBoardPicture() {
    QImage picture(size_, QImage::Format_RGB32);
    LayerStack stack = layers();
    // Live, the ink lies over the desktop as it is now: the snapshot just taken.
    const QImage desktop = live_ ? snapshot() : QImage();
    if (live_) {
        stack.liveDesktop = false;
        stack.background = &desktop;
    }
    composeLayers(stack, rect(), picture);
    ScreenBitmap = std::move(picture);
    forgetUnheld();
}

const QImage& BoardModel::snapshot() const {
    settle(ScreenBitmap);
    return ScreenBitmap;
}

const QImage& BoardModel::background() const {
    settle(background_);
    return background_;
}

void BoardModel::settle(const QImage& image) const {
    const auto it = std::find(unsettled_.begin(), unsettled_.end(), image.cacheKey());
    if (image.isNull() || it == unsettled_.end()) return;
    unsettled_.erase(it);
    // In place, not through bits(): that would copy pixels the background layer shares. The
    // pixels are writable (lent or our own) and every sharer is owed the opaque ones.
    makeOpaque(const_cast<uchar*>(image.constBits()), image.width(), image.height(), image.bytesPerLine());
}

void BoardModel::forgetUnheld() {
    std::erase_if(unsettled_,
                  [&](qint64 key) { return key != ScreenBitmap.cacheKey() && key != background_.cacheKey(); });
}

QImage& BoardModel::page() {
    if (PageBitmap.isNull()) PageBitmap = blankBitmap(size_);
    return PageBitmap;
}

void BoardModel::setPage(QImage picture) {
    PageBitmap = pageBitmap(picture, size_);
    publish(pageRect());
}

void BoardModel::limitToBoard(QPainter& painter) const {
    if (PageBitmap.width() > size_.width() || PageBitmap.height() > size_.height()) painter.setClipRect(rect());
}

QRect BoardModel::pageRect() const { return QRect(QPoint(0, 0), size_.expandedTo(PageBitmap.size())); }

void BoardModel::notify(const QRect& area) {
    const QRect r = area.intersected(QRect(QPoint(0, 0), size_));
    if (!r.isEmpty() && changed) changed(r);
}

void BoardModel::publish(const QRect& area) {
    // The layer reads PageBitmap in place: drawing is always followed by publication,
    // so no copy of the whole page is needed to show the page as last published. For the
    // same reason the page is white outside what was published since it was made blank:
    // the first ink on a cleared page changes only its own rectangle. What lies beyond the
    // board counts too: it shows when the board grows.
    const QRect r = area.intersected(pageRect());
    pageShown_ = true;
    pageCleared_ = false;
    pageInked_ = pageInked_.united(r);
    notify(r);
}

void BoardModel::ClearPage() {
    const QRect was = pageShown_ ? pageInked_ : QRect();
    pageShown_ = false;
    pageCleared_ = true;
    pageInked_ = QRect();
    if (PageBitmap.isDetached() && PageBitmap.size() == size_) {
        // Nobody else holds these pixels (a stored page has its own): whiten in place
        // rather than fault in a fresh screen-sized buffer.
        QPainter p(&PageBitmap);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(was.isNull() ? PageBitmap.rect() : was, Qt::white);
    } else if (!PageBitmap.isNull()) {
        PageBitmap = blankBitmap(size_);
    }
    clearOverlay();
    notify(was);
}

void BoardModel::DrawGrid() {
    gridInk_ = color_ == clBlack ? qRgb(0, 128, 0) : qRgb(0, 0, 0);
    if (gridVisible_) notify(QRect(QPoint(0, 0), size_));
}

void BoardModel::setBackground(const QImage& picture) {
    background_ = picture;
    forgetUnheld();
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

QImage& BoardModel::overlayCovering(const QRect& area) {
    const QRect board(QPoint(0, 0), size_);
    const QRect kept(overlayOrigin_, overlay_.size());
    const QRect need = area.intersected(board).united(overlayInked_);
    if (need.isEmpty() || kept.contains(need)) return overlay_;
    if (overlayInked_.isEmpty() && overlay_.width() >= need.width() && overlay_.height() >= need.height()) {
        // All white: the same pixels serve anywhere on the board.
        overlayOrigin_ = QPoint(std::clamp(need.x(), 0, std::max(0, size_.width() - overlay_.width())),
                                std::clamp(need.y(), 0, std::max(0, size_.height() - overlay_.height())));
        if (QRect(overlayOrigin_, overlay_.size()).contains(need)) return overlay_;
    }
    // Grow with room to spare, so a rubber band that grows step by step reallocates seldom.
    QRect grown = need;
    grown.adjust(-grown.width() / 4 - 16, -grown.height() / 4 - 16, grown.width() / 4 + 16, grown.height() / 4 + 16);
    grown = grown.intersected(board);
    QImage bigger = blankBitmap(grown.size());
    if (!overlayInked_.isEmpty()) {
        QPainter p(&bigger);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(overlayInked_.topLeft() - grown.topLeft(), overlay_, overlayInked_.translated(-overlayOrigin_));
    }
    overlay_ = std::move(bigger);
    overlayOrigin_ = grown.topLeft();
    return overlay_;
}

void BoardModel::paintOverlay(const QRect& area, const std::function<void(QPainter&)>& draw) {
    QImage& pixels = overlayCovering(area);
    if (pixels.isNull()) return;  // nothing of the area lies on the board
    QPainter p(&pixels);
    p.translate(-overlayOrigin_);
    p.setClipRect(area);  // only `area` is kept track of, and cleared again
    draw(p);
    p.end();
    overlayChanged(area);
}

void BoardModel::overlayChanged(const QRect& area) {
    const QRect r = area.intersected(QRect(overlayOrigin_, overlay_.size()));
    overlayInked_ = overlayInked_.united(r);
    notify(r);
}

void BoardModel::clearOverlay() {
    if (overlayInked_.isEmpty()) return;
    const QRect was = overlayInked_;
    QPainter p(&overlay_);
    p.fillRect(was.translated(-overlayOrigin_), Qt::white);
    p.end();
    overlayInked_ = QRect();
    notify(was);
}

QRgb BoardModel::overlayPixel(int x, int y) const {
    const QPoint at = QPoint(x, y) - overlayOrigin_;
    return overlay_.valid(at) ? overlay_.pixel(at) : qRgb(255, 255, 255);
}

bool BoardModel::overlayBlank() const {
    for (int y = 0; y < overlay_.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(overlay_.constScanLine(y));
        for (int x = 0; x < overlay_.width(); ++x)
            if (!isSeeThrough(row[x])) return false;
    }
    return true;
}

void BoardModel::setLiveDesktop(bool live) {
    if (live_ == live) return;
    live_ = live;
    notify(rect());
}

LayerStack BoardModel::layers() const {
    LayerStack s;
    s.background = &background_;
    s.backgroundColor = toRgb(color_);
    if (gridVisible_ && gridInk_ != 0) s.grid = {size_, gridInk_};
    s.liveDesktop = live_;
    if (pageShown_ && !PageBitmap.isNull()) {
        s.layers[1] = {&PageBitmap, {pageInked_}};
        s.layers[1].translucent = pageTranslucent_;
    }
    if (!overlay_.isNull()) s.layers[2] = {&overlay_, {overlayInked_}, overlayOrigin_};
    return s;
}

}  // namespace kivo
