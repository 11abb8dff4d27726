#pragma once
// What the full-screen screenshot and the capture window share to save a picture: the five
// formats, the time-stamped name beside the program and the encoders by MIME type.
#include <QDateTime>
#include <QIODevice>
#include <QImage>
#include <QString>
#include <QUuid>
#include <array>
#include <functional>
#include <vector>

namespace kivo {

struct ImageFormat {
    const char* extension;  // with its dot; also the text of the capture window's format line
    const char* mimeType;
};

// Indexed like the lines of the capture window's format box.
inline constexpr std::array<ImageFormat, 5> ImageFormatTable{{
    {".jpg", "image/jpeg"},
    {".bmp", "image/bmp"},
    {".png", "image/png"},
    {".gif", "image/gif"},
    {".ico", "image/x-icon"},
}};

// "MMDDHHmmss": two digits each, no year, no separators.
QString timeStamp(const QDateTime& when);

// One image encoder the program has. The class identifier names it to the saver.
struct ImageEncoder {
    QUuid classId;
    const char* mimeType;
    const char* qtFormat;  // Qt's writer; null for our own GIF writer
};

// The program's encoders, in their fixed order.
const std::vector<ImageEncoder>& imageEncoders();

// Index of the last encoder whose MIME type equals `mimeType` exactly (letter case counts), its
// class identifier written to `classId`; -1 and `classId` untouched when none matches.
int FindImageEncoder(const QString& mimeType, QUuid& classId);
int FindImageEncoder(const QString& mimeType, QUuid& classId, const std::vector<ImageEncoder>& encoders);

// Runs `write` on a temporary file beside `path` and puts it in place only when it succeeded;
// otherwise nothing is left behind and a file already at `path` is untouched.
bool writeWhole(const QString& path, const std::function<bool(QIODevice&)>& write);

// Writes `picture` through the encoder named by `classId`, with that encoder's defaults. An
// identifier that names no encoder writes nothing. True when the file was written.
bool saveImage(const QImage& picture, const QString& path, const QUuid& classId);

// Writes a screenshot in the format of `line` of ImageFormatTable: through the encoder of its
// MIME type, except the icon line, which gets bitmap data under its own name.
bool writeCapture(const QImage& picture, const QString& path, std::size_t line);

// Names saved pictures and finds them a folder. The program's own folder comes first; once a
// program is installed that folder is usually not writable, so a picture that could not be
// written there goes to the user's pictures folder under the same name.
class ScreenshotNamer {
public:
    using Clock = std::function<QDateTime()>;

    // `picturesFolder` empty: the desktop's pictures folder, looked up when needed.
    explicit ScreenshotNamer(const QString& executablePath, Clock clock = &QDateTime::currentDateTime,
                             QString picturesFolder = {});

    // The program's folder, "/", the local time stamp and the extension (with its dot).
    QString ScreenshotPath(const QString& extension) const;

    // Runs `write` on the program folder's path; when that fails, on the same name in the
    // pictures folder (made when missing). Returns the path that was written, or empty when
    // neither was. A file left there from before never passes for this save.
    QString save(const QString& extension, const std::function<bool(const QString& path)>& write) const;

    const QString& programFolder() const { return folder_; }
    QString picturesFolder() const;

private:
    QString folder_;
    Clock clock_;
    QString pictures_;
};

}  // namespace kivo
