/*
 * Turns a run of page pictures into either one PDF or a numbered set of PNG files. Pages are asked
 * for one at a time, in order, and encoded into a memory buffer; only a finished buffer goes on to
 * the atomic file write, so a failed encoding leaves the target path alone. The PDF path counts
 * every byte it emits, because the table closing the document lists where each object begins.
 */
#include "board/LessonExport.h"

#include <zlib.h>

#include <QBuffer>
#include <QFileInfo>
#include <vector>

#include "board/BoardFileMessages.h"
#include "core/AtomicFile.h"

namespace kivo {

namespace {

// A PDF of one image per page, written by hand: each picture goes in as deflated RGB, so the
// pixels come back exactly, where a general PDF writer may choose JPEG. The fastest level:
// ink on a plain page packs well at any.
class PdfDocument {
public:
    // The second line's bytes above 127 mark the file as binary for tools that would otherwise
    // treat it as text.
    explicit PdfDocument(QIODevice& out) : out_(out) { write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"); }

    bool addPage(const QImage& picture) {
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
        const int w = rgb.width(), h = rgb.height();
        QByteArray raw;
        raw.reserve(qsizetype(w) * h * 3);
        // Copied row by row because QImage pads scan lines to 4 bytes: 5 pixels take 15 bytes but
        // occupy 16, and the padding would shift every later row.
        for (int y = 0; y < h; ++y) raw.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(w) * 3);
        // Goes in as the buffer's room, the worst case for this input, and comes back from
        // compress2 as the bytes used.
        uLongf packedSize = compressBound(uLong(raw.size()));
        QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
        if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.constData()),
                      uLong(raw.size()), Z_BEST_SPEED) != Z_OK)
            return false;
        packed.truncate(qsizetype(packedSize));

        const int image = object(QStringLiteral("<< /Type /XObject /Subtype /Image /Width %1 /Height %2 /ColorSpace "
                                                "/DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length %3 >>")
                                     .arg(w)
                                     .arg(h)
                                     .arg(packed.size()),
                                 packed);
        // An image fills a unit square, so the matrix stretches it to w by h points, exactly the
        // MediaBox.
        const QByteArray draw = QStringLiteral("q %1 0 0 %2 0 0 cm /Im Do Q\n").arg(w).arg(h).toLatin1();
        const int content = object(QStringLiteral("<< /Length %1 >>").arg(draw.size()), draw);
        pages_.push_back(object(QStringLiteral("<< /Type /Page /Parent %1 0 R /MediaBox [0 0 %2 %3] /Resources "
                                               "<< /XObject << /Im %4 0 R >> >> /Contents %5 0 R >>")
                                    .arg(kPagesObject)
                                    .arg(w)
                                    .arg(h)
                                    .arg(image)
                                    .arg(content)));
        return ok_;
    }

    // Call once, after the last addPage: the page list and the offset table can only be written
    // when every object exists. With one page the objects are 1 (pages), 2 (image), 3 (content), 4
    // (page) and 5 (catalog), so Size is 6, counting the free entry 0.
    bool finish() {
        QString kids;
        for (const int page : pages_) kids += QStringLiteral("%1 0 R ").arg(page);
        objectAt(kPagesObject, QStringLiteral("<< /Type /Pages /Kids [%1] /Count %2 >>").arg(kids).arg(pages_.size()));
        const int catalog = object(QStringLiteral("<< /Type /Catalog /Pages %1 0 R >>").arg(kPagesObject));
        const qint64 xref = written_;
        write(QStringLiteral("xref\n0 %1\n0000000000 65535 f \n").arg(offsets_.size() + 1).toLatin1());
        // Each entry must be exactly 20 bytes, hence the ten-digit offset and the space before the
        // newline.
        for (const qint64 at : offsets_) write(QStringLiteral("%1 00000 n \n").arg(at, 10, 10, QLatin1Char('0')).toLatin1());
        write(QStringLiteral("trailer\n<< /Size %1 /Root %2 0 R >>\nstartxref\n%3\n%%EOF\n")
                  .arg(offsets_.size() + 1)
                  .arg(catalog)
                  .arg(xref)
                  .toLatin1());
        return ok_;
    }

private:
    static constexpr int kPagesObject = 1;  // written last, once the pages are known

    // Takes the next free number and writes the object at once. Number 1 is already reserved, so
    // the first call gives 2.
    int object(const QString& dictionary, const QByteArray& stream = {}) {
        offsets_.push_back(0);
        const int number = int(offsets_.size());
        objectAt(number, dictionary, stream);
        return number;
    }
    // The offset is noted before the first byte goes out; all output must pass through write() for
    // it to be right.
    void objectAt(int number, const QString& dictionary, const QByteArray& stream = {}) {
        offsets_[std::size_t(number - 1)] = written_;
        write(QStringLiteral("%1 0 obj\n").arg(number).toLatin1() + dictionary.toLatin1());
        // A null array means a dictionary alone. The newline before endstream is not counted in
        // Length.
        if (!stream.isNull()) {
            write("\nstream\n");
            write(stream);
            write("\nendstream");
        }
        write("\nendobj\n");
    }
    void write(const QByteArray& bytes) {
        // One short write stops all later ones, so checking ok_ at the end of a page or the
        // document is enough.
        ok_ = ok_ && out_.write(bytes) == bytes.size();
        written_ += bytes.size();
    }

    QIODevice& out_;
    std::vector<qint64> offsets_{-1};  // of objects 1, 2, …; the pages object's is set last
    std::vector<int> pages_;
    qint64 written_ = 0;
    bool ok_ = true;
};

ExportResult failure(const QString& path, const QString& reason) { return {path, reason}; }

// Puts what `write` makes in memory into the file at `path`, whole or not at all. What cannot
// be made there (no memory, a picture the encoder refuses) is told as a write that failed.
ExportResult writeExport(const QString& path, const std::function<bool(QIODevice&)>& write) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !write(buffer)) return failure(path, systemReason(0));
    buffer.close();
    const AtomicWriteResult written =
        writeFileAtomically(path, reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size());
    return written.ok() ? ExportResult{} : failure(path, writeFailureReason(written));
}

}  // namespace

SaveKind saveKindOf(const QString& path) {
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("pdf")) return SaveKind::Pdf;
    if (extension == QLatin1String("png")) return SaveKind::PngSeries;
    return SaveKind::BoardFile;
}

QStringList pngSeriesNames(const QString& path, int count) {
    const QFileInfo file(path);
    const QString stem = file.path() + QLatin1Char('/') + file.completeBaseName();
    // 9 pages give 01 to 09, 100 pages give 001 to 100.
    const int digits = std::max(2, int(QString::number(count).size()));
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("%1-%2.png").arg(stem).arg(i, digits, 10, QLatin1Char('0'));
    return names;
}

// Stops at the first failure and names that file; PNG pictures already written before it stay. For
// PNG, `done` follows a page's file being written, but for PDF it follows the page being added in
// memory, so the file can still fail after the last call. Any kind but PngSeries is written as a
// PDF.
ExportResult exportLesson(SaveKind kind, const QString& path, int pageCount, const std::function<QImage(int)>& page,
                          const std::function<void(int)>& done) {
    if (kind == SaveKind::PngSeries) {
        const QStringList names = pngSeriesNames(path, pageCount);
        for (int i = 0; i < pageCount; ++i) {
            // Light compression: ink on a plain page packs well at any level, and a lesson is
            // handed on while the class waits.
            const ExportResult r =
                writeExport(names[i], [&](QIODevice& file) { return page(i).save(&file, "PNG", 80); });
            if (!r.ok()) return r;
            if (done) done(i);
        }
        return {};
    }
    return writeExport(path, [&](QIODevice& file) {
        PdfDocument document(file);
        for (int i = 0; i < pageCount; ++i) {
            if (!document.addPage(page(i))) return false;
            if (done) done(i);
        }
        return document.finish();
    });
}

}  // namespace kivo
