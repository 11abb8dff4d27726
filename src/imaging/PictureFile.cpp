#include "imaging/PictureFile.h"

#include <QFile>
#include <QPainter>

#include "imaging/PictureDecoding.h"

namespace kivo {

using namespace picture;

namespace picture {

std::optional<QSize> emfFrameSize(const QByteArray& data) {
    constexpr qsizetype kHeaderSize = 88;
    if (data.size() < kHeaderSize) return std::nullopt;
    const double frameW = double(i32(data, 32)) - i32(data, 24);
    const double frameH = double(i32(data, 36)) - i32(data, 28);
    auto w = pixels(frameW / 2540.0 * kScreenDpi);
    auto h = pixels(frameH / 2540.0 * kScreenDpi);
    if (!w || !h) {
        // No frame: the bounds, in pixels of the reference device, at that device's resolution.
        const double deviceW = i32(data, 72), deviceH = i32(data, 76);
        const double mmW = i32(data, 80), mmH = i32(data, 84);
        if (deviceW <= 0 || deviceH <= 0 || mmW <= 0 || mmH <= 0) return std::nullopt;
        w = pixels((double(i32(data, 16)) - i32(data, 8) + 1) * mmW / deviceW / 25.4 * kScreenDpi);
        h = pixels((double(i32(data, 20)) - i32(data, 12) + 1) * mmH / deviceH / 25.4 * kScreenDpi);
        if (!w || !h) return std::nullopt;
    }
    return QSize(*w, *h);
}

std::optional<QSize> placeableWmfSize(const QByteArray& data) {
    if (data.size() < kPlaceableSize || u32(data, 0) != kPlaceableKey) return std::nullopt;
    const double inch = u16(data, 14);
    if (inch <= 0) return std::nullopt;
    const auto w = pixels(std::abs(double(i16(data, 10)) - i16(data, 6)) / inch * kScreenDpi);
    const auto h = pixels(std::abs(double(i16(data, 12)) - i16(data, 8)) / inch * kScreenDpi);
    if (!w || !h) return std::nullopt;
    return QSize(*w, *h);
}

}  // namespace picture

namespace {

DecodedPicture readRaster(const QString& file) {
    QImageReader reader(file);
    reader.setAutoTransform(false);  // pixels as stored, as the Windows loader gives them
    raiseAllocationLimit(reader);
    const QSize claimed = reader.size();
    if (claimed.isValid() && !withinLimits(claimed)) return fault(PictureFault::TooLarge, claimed);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return fault(PictureFault::Damaged, claimed.isValid() ? claimed : QSize());
    if (!withinLimits(image.size())) return fault(PictureFault::TooLarge, image.size());
    toWorkingFormat(image);
    if (image.isNull()) return fault(PictureFault::OutOfMemory, claimed);
    return fine(std::move(image));
}

}  // namespace

DecodedPicture readPicture(const QString& file) {
    QFile in(file);
    if (file.isEmpty() || !in.open(QIODevice::ReadOnly)) return fault(PictureFault::Unreadable);
    const QByteArray head = in.peek(64);
    if (isEmf(head) || isWmf(head)) {
        QByteArray data = in.readAll();
        if (in.error() != QFileDevice::NoError) return fault(PictureFault::Unreadable);
        return isEmf(head) ? readEmf(std::move(data)) : readWmf(std::move(data));
    }
    in.close();
    return readRaster(file);
}

QString pictureFaultText(const DecodedPicture& picture, const QString& file) {
    switch (picture.fault) {
        case PictureFault::None:
            return {};
        case PictureFault::Unreadable:
            return QStringLiteral("无法读取文件“%1”：文件不存在，或者没有读取它的权限。").arg(file);
        case PictureFault::Damaged:
            return QStringLiteral("无法打开图片“%1”：文件已损坏，或者是不支持的格式。").arg(file);
        case PictureFault::TooLarge:
            return QStringLiteral("图片“%1”太大（%2 × %3 像素），无法打开：图片最多 %4 亿像素。")
                .arg(file)
                .arg(picture.size.width())
                .arg(picture.size.height())
                .arg(double(kMaxPicturePixels) / 1e8);
        case PictureFault::OutOfMemory:
            return QStringLiteral("图片“%1”太大（%2 × %3 像素），内存不足，无法打开。")
                .arg(file)
                .arg(picture.size.width())
                .arg(picture.size.height());
    }
    return {};
}

QImage flattenOver(const QImage& picture, QColor under) {
    if (picture.isNull()) return {};
    if (!picture.hasAlphaChannel()) return picture.convertToFormat(QImage::Format_RGB32);
    QImage flat(picture.size(), QImage::Format_RGB32);
    if (flat.isNull()) return {};
    flat.fill(under);
    QPainter painter(&flat);
    painter.drawImage(0, 0, picture);
    painter.end();
    return flat;
}

}  // namespace kivo
