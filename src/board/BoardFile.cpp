#include "board/BoardFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace kivo {

namespace {

std::int32_t i32At(const std::uint8_t* p) {
    return std::int32_t(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                        (std::uint32_t(p[3]) << 24));
}

void putI32(std::uint8_t* p, std::int64_t v) {
    const auto u = std::uint32_t(v);
    p[0] = std::uint8_t(u), p[1] = std::uint8_t(u >> 8), p[2] = std::uint8_t(u >> 16), p[3] = std::uint8_t(u >> 24);
}

constexpr std::int64_t kMaxLength = 0x7FFFFFFF;
// Deflate never packs more than 1032 bytes into one byte (258 per 2 bits).
constexpr std::int64_t kMaxInflateRatio = 1032;

BoardFileResult fail(BoardFileError e, int record = 0, QString detail = {}) { return {e, record, std::move(detail)}; }

// Shows the bar for as long as it lives.
class ProgressScope {
public:
    ProgressScope(FileProgress* p, std::int64_t maximumBytes) : p_(p) {
        if (p_) p_->begin(int(maximumBytes / 1024));
    }
    ~ProgressScope() { close(); }
    void close() {
        if (p_) p_->end();
        p_ = nullptr;
    }
    void step(std::int64_t bytes) {
        if (p_) p_->step(int(bytes / 1024));
    }

private:
    FileProgress* p_;
};

QString writeReason(QFileDevice::FileError e) {
    switch (e) {
        case QFileDevice::OpenError:
        case QFileDevice::PermissionsError:
            return QStringLiteral("无法在该文件夹中建立文件");
        case QFileDevice::WriteError:
        case QFileDevice::ResourceError:
            return QStringLiteral("写入失败，磁盘可能已满");
        case QFileDevice::RenameError:
            return QStringLiteral("无法替换原有的文件");
        default:
            return QStringLiteral("写入失败");
    }
}

}  // namespace

QString boardFileMessage(const BoardFileResult& r, const QString& path, bool saving) {
    const QString file = QDir::toNativeSeparators(path);
    const QString record = QString::number(r.record);
    if (saving) {
        QString why;
        switch (r.error) {
            case BoardFileError::None:
                return {};
            case BoardFileError::TooBig:
                why = QStringLiteral("页面内容超过2GB");
                break;
            case BoardFileError::OutOfMemory:
                why = QStringLiteral("内存不足");
                break;
            default:
                why = r.detail.isEmpty() ? QStringLiteral("写入失败") : r.detail;
                break;
        }
        return QStringLiteral("无法保存白板文件“%1”：%2。\n原有的文件没有改动，页面仍在。").arg(file, why);
    }
    QString why;
    switch (r.error) {
        case BoardFileError::None:
            return {};
        case BoardFileError::CannotRead:
            return QStringLiteral("无法读取白板文件“%1”，请确认文件存在并且可以读取。").arg(file);
        case BoardFileError::OutOfMemory:
            return QStringLiteral("内存不足，无法打开白板文件“%1”。当前的页面没有改动。").arg(file);
        case BoardFileError::TooShort:
            why = QStringLiteral("文件不足4个字节");
            break;
        case BoardFileError::BadLength:
            why = QStringLiteral("记录区长度无效");
            break;
        case BoardFileError::BadStream:
            why = QStringLiteral("压缩数据已损坏");
            break;
        case BoardFileError::StreamShort:
            why = QStringLiteral("压缩数据不完整");
            break;
        case BoardFileError::HeaderCut:
            why = QStringLiteral("第%1条记录的记录头不完整").arg(record);
            break;
        case BoardFileError::RecordPastEnd:
            why = QStringLiteral("第%1条记录超出了记录区").arg(record);
            break;
        case BoardFileError::BadPicture:
            why = QStringLiteral("第%1条记录不是有效的BMP图片").arg(record);
            break;
        case BoardFileError::PictureTooLarge:
            why = QStringLiteral("第%1条记录的图片太大，超过8192×8192像素").arg(record);
            break;
        default:
            why = QStringLiteral("无法识别的内容");
            break;
    }
    return QStringLiteral("“%1”不是有效的白板文件：%2。当前的页面没有改动。").arg(file, why);
}

BoardFileResult buildRecordArea(const PageList& pages, RecordArea& area) {
    std::int64_t total = 0;
    for (const StoredPage& page : pages) {
        total += kRecordHeaderSize + page.bmpSize();
        if (total > kMaxLength) return fail(BoardFileError::TooBig);
    }
    area.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size_t(total));
    area.length = total;
    std::uint8_t* p = area.bytes.get();
    for (const StoredPage& page : pages) {
        std::memcpy(p, "Bitmap", 6);
        putI32(p + 6, page.bmpSize());
        p += kRecordHeaderSize;
        if (!page.writeBmp(p)) return fail(BoardFileError::OutOfMemory);
        p += page.bmpSize();
    }
    return {};
}

BoardFileResult compressRecordArea(const RecordArea& area, CompressedBoard& out, FileProgress* progress) {
    z_stream z{};
    // Level 9 with the standard window, memory level and strategy: the stream starts 0x78 0xDA.
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) return fail(BoardFileError::OutOfMemory);
    struct End {
        z_stream* z;
        ~End() { deflateEnd(z); }
    } end{&z};
    // Room for the worst case; only the pages actually written become resident.
    const std::int64_t capacity = 4 + std::int64_t(deflateBound(&z, uLong(area.length)));
    out.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size_t(capacity));
    putI32(out.bytes.get(), area.length);
    std::int64_t used = 4;

    z.next_in = area.bytes.get();
    z.avail_in = uInt(area.length);
    for (;;) {
        const std::int64_t room = std::min<std::int64_t>(kZlibBlock, capacity - used);
        if (room <= 0) return fail(BoardFileError::OutOfMemory);
        z.next_out = out.bytes.get() + used;
        z.avail_out = uInt(room);
        const int r = deflate(&z, Z_FINISH);
        used += room - z.avail_out;
        if (r == Z_STREAM_END) break;
        if (r != Z_OK && r != Z_BUF_ERROR) return fail(BoardFileError::OutOfMemory);
        if (z.avail_out == 0 && progress) progress->step(int(z.total_in / 1024));
    }
    out.length = used;
    return {};
}

BoardFileResult SaveBoardFile(const QString& path, const PageList& pages, FileProgress* progress) {
    try {
        CompressedBoard file;
        RecordArea area;
        if (const auto r = buildRecordArea(pages, area); !r.ok()) return r;
        ProgressScope bar(progress, area.length);
        if (const auto r = compressRecordArea(area, file, progress); !r.ok()) return r;
        area = {};
        // Beside the target, then renamed over it: a failure leaves the old file whole.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly)) return fail(BoardFileError::CannotWrite, 0, writeReason(out.error()));
        if (out.write(reinterpret_cast<const char*>(file.bytes.get()), file.length) != file.length)
            return fail(BoardFileError::CannotWrite, 0, writeReason(out.error()));
        if (!out.commit()) return fail(BoardFileError::CannotWrite, 0, writeReason(out.error()));
        return {};
    } catch (const std::bad_alloc&) {
        return fail(BoardFileError::OutOfMemory);
    }
}

BoardFileResult readBoardFile(const std::uint8_t* data, std::int64_t size, PageList& pages, FileProgress* progress,
                              std::int64_t maxPixels) {
    try {
        if (size < 4) return fail(BoardFileError::TooShort);
        const std::int64_t length = i32At(data);
        if (length < 0 || length > (size - 4 + 16) * kMaxInflateRatio) return fail(BoardFileError::BadLength);
        auto area = std::make_unique_for_overwrite<std::uint8_t[]>(size_t(length));

        if (length > 0) {
            ProgressScope bar(progress, length);
            z_stream z{};
            if (inflateInit(&z) != Z_OK) return fail(BoardFileError::OutOfMemory);
            struct End {
                z_stream* z;
                ~End() { inflateEnd(z); }
            } end{&z};
            z.next_out = area.get();
            z.avail_out = uInt(length);
            std::int64_t at = 4;
            // Blocks of compressed bytes until the record area is full; what follows is ignored.
            while (std::int64_t(z.total_out) < length) {
                if (at >= size) return fail(BoardFileError::StreamShort);
                const std::int64_t block = std::min<std::int64_t>(kZlibBlock, size - at);
                bar.step(std::int64_t(z.total_out));
                z.next_in = const_cast<std::uint8_t*>(data + at);
                z.avail_in = uInt(block);
                at += block;
                while (z.avail_in > 0 && z.avail_out > 0) {
                    const int r = inflate(&z, Z_NO_FLUSH);
                    if (r == Z_STREAM_END) {
                        if (std::int64_t(z.total_out) < length) return fail(BoardFileError::StreamShort);
                        break;
                    }
                    if (r == Z_MEM_ERROR) return fail(BoardFileError::OutOfMemory);
                    if (r != Z_OK) return fail(BoardFileError::BadStream);
                }
            }
        }

        // The record walk: the tag is not compared; a length of 0 or less is a bare header.
        PageList read;
        std::int64_t pos = 0;
        for (int record = 1; pos < length; ++record) {
            if (length - pos < kRecordHeaderSize) return fail(BoardFileError::HeaderCut, record);
            const std::int64_t bytes = i32At(area.get() + pos + 6);
            pos += kRecordHeaderSize;
            if (bytes <= 0) continue;
            if (bytes > length - pos) return fail(BoardFileError::RecordPastEnd, record);
            BmpError e = BmpError::None;
            StoredPage page = StoredPage::fromBmp(area.get() + pos, bytes, e, maxPixels);
            if (e == BmpError::TooLarge) return fail(BoardFileError::PictureTooLarge, record);
            if (e != BmpError::None) return fail(BoardFileError::BadPicture, record);
            read.push_back(std::move(page));
            pos += bytes;
        }
        pages = std::move(read);
        return {};
    } catch (const std::bad_alloc&) {
        return fail(BoardFileError::OutOfMemory);
    }
}

BoardFileResult LoadBoardFile(const QString& path, PageList& pages, FileProgress* progress) {
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return fail(BoardFileError::CannotRead);
        QByteArray head = file.read(4);
        if (file.error() != QFileDevice::NoError) return fail(BoardFileError::CannotRead);
        if (head.size() < 4) return fail(BoardFileError::TooShort);
        const std::int64_t length = i32At(reinterpret_cast<const std::uint8_t*>(head.constData()));
        if (length < 0) return fail(BoardFileError::BadLength);
        // No sound stream for `length` bytes is longer than this: a huge file of something
        // else is not read whole.
        const std::int64_t enough = 2 * length + 65536;
        const std::int64_t onDisk = file.size() - 4;
        QByteArray data(qsizetype(4 + (onDisk > 0 ? std::min(onDisk, enough) : 0)), Qt::Uninitialized);
        std::memcpy(data.data(), head.constData(), 4);
        const qint64 got = data.size() > 4 ? file.read(data.data() + 4, data.size() - 4) : 0;
        if (got < 0 || file.error() != QFileDevice::NoError) return fail(BoardFileError::CannotRead);
        data.resize(qsizetype(4 + got));
        file.close();
        return readBoardFile(reinterpret_cast<const std::uint8_t*>(data.constData()), data.size(), pages, progress);
    } catch (const std::bad_alloc&) {
        return fail(BoardFileError::OutOfMemory);
    }
}

}  // namespace kivo
