#include "capture/ImageSaving.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QStandardPaths>

#include "capture/GifWriter.h"
#include "core/AtomicFile.h"

namespace kivo {

QString timeStamp(const QDateTime& when) { return when.toString(QStringLiteral("MMddHHmmss")); }

const std::vector<ImageEncoder>& imageEncoders() {
    // Our own class identifiers; the order is that of the desktop's built-in encoders.
    static const std::vector<ImageEncoder> encoders{
        {QUuid(QStringLiteral("{6b1c2f40-8d2e-4f5a-9c11-0a1b2c3d4e01}")), "image/bmp", "bmp"},
        {QUuid(QStringLiteral("{6b1c2f40-8d2e-4f5a-9c11-0a1b2c3d4e02}")), "image/jpeg", "jpeg"},
        {QUuid(QStringLiteral("{6b1c2f40-8d2e-4f5a-9c11-0a1b2c3d4e03}")), "image/gif", nullptr},
        {QUuid(QStringLiteral("{6b1c2f40-8d2e-4f5a-9c11-0a1b2c3d4e04}")), "image/tiff", "tiff"},
        {QUuid(QStringLiteral("{6b1c2f40-8d2e-4f5a-9c11-0a1b2c3d4e05}")), "image/png", "png"},
    };
    return encoders;
}

int FindImageEncoder(const QString& mimeType, QUuid& classId, const std::vector<ImageEncoder>& encoders) {
    int result = -1;
    for (std::size_t j = 0; j < encoders.size(); ++j) {
        // Case-sensitive, and the walk goes on: the last match wins.
        if (QString::fromLatin1(encoders[j].mimeType) == mimeType) {
            classId = encoders[j].classId;
            result = int(j);
        }
    }
    return result;
}

int FindImageEncoder(const QString& mimeType, QUuid& classId) {
    return FindImageEncoder(mimeType, classId, imageEncoders());
}

bool writeWhole(const QString& path, const std::function<bool(QIODevice&)>& write) {
    // Encoded in memory, then written beside the target and renamed over it once complete: a
    // write that fails halfway (a full disk, a file-size limit) leaves no cut-off picture, and a
    // file that was there before stays as it was. New files get 0666 less the umask.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !write(buffer)) return false;
    buffer.close();
    return writeFileAtomically(path, reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()).ok();
}

namespace {
bool writeWithQt(const QImage& picture, const QString& path, const char* format) {
    return writeWhole(path, [&](QIODevice& device) { return QImageWriter(&device, format).write(picture); });
}
}  // namespace

bool saveImage(const QImage& picture, const QString& path, const QUuid& classId) {
    if (classId.isNull()) return false;
    for (const ImageEncoder& e : imageEncoders()) {
        if (e.classId != classId) continue;
        if (!e.qtFormat) return writeGif(picture, path);
        return writeWithQt(picture, path, e.qtFormat);
    }
    return false;
}

bool writeCapture(const QImage& picture, const QString& path, std::size_t line) {
    if (line >= ImageFormatTable.size() || picture.isNull()) return false;
    if (line == 4) return writeWithQt(picture, path, "bmp");
    QUuid encoder;
    FindImageEncoder(QString::fromLatin1(ImageFormatTable[line].mimeType), encoder);
    return saveImage(picture, path, encoder);
}

ScreenshotNamer::ScreenshotNamer(const QString& executablePath, Clock clock, QString picturesFolder)
    : folder_(QFileInfo(executablePath).absolutePath()),
      clock_(std::move(clock)),
      pictures_(std::move(picturesFolder)) {
    // No trailing separator, except that a root folder keeps its own.
    if (folder_.size() > 1 && folder_.endsWith(QLatin1Char('/'))) folder_.chop(1);
}

QString ScreenshotNamer::ScreenshotPath(const QString& extension) const {
    return folder_ + QLatin1Char('/') + timeStamp(clock_()) + extension;
}

QString ScreenshotNamer::picturesFolder() const {
    if (!pictures_.isEmpty()) return pictures_;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/Pictures");
    return folder;
}

QString ScreenshotNamer::save(const QString& extension, const std::function<bool(const QString&)>& write) const {
    const QString name = timeStamp(clock_()) + extension;
    const QString first = folder_ + QLatin1Char('/') + name;
    if (write(first) && QFileInfo::exists(first)) return first;
    const QString pictures = picturesFolder();
    if (!QDir().mkpath(pictures)) return {};
    const QString second = pictures + QLatin1Char('/') + name;
    return write(second) && QFileInfo::exists(second) ? second : QString();
}

}  // namespace kivo
