// kivo-svg-render png IN.svg OUT.png SIZE [SIZE@2x OUT@2x.png]
// kivo-svg-render ico IN.svg OUT.ico SIZE...
// Draws an SVG picture at square pixel sizes. An ICO holds one PNG-coded picture a size, as
// Windows reads them since Vista.
#include <QBuffer>
#include <QSaveFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <cstdio>

namespace {
// The default render call stretches the picture's view box over the whole square, so a source that
// is not square comes out distorted.
QImage draw(QSvgRenderer& svg, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, which would show wherever the drawing leaves gaps.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    return bytes;
}

// T alone sets the field width, so callers name it: a bare 0 would be an int and take four bytes
// instead of two.
template <typename T>
void put(QByteArray& to, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian<T>(value, bytes);
    to.append(bytes, sizeof(T));
}

// Returns the exit code, so main can report and stop in one statement.
int fail(const char* what) {
    std::fprintf(stderr, "kivo-svg-render: %s\n", what);
    return 1;
}
}  // namespace

int main(int argc, char* argv[]) {
    // Must come before QGuiApplication, which loads its platform plugin on construction; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) return fail("usage: png|ico IN.svg OUT SIZE...");
    QSvgRenderer svg(args[2]);
    if (!svg.isValid()) return fail("the SVG picture cannot be read");
    QList<int> sizes;
    for (qsizetype i = 4; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        if (!ok || size <= 0 || size > 256) return fail("a size is 1 to 256 pixels");
        sizes.append(size);
    }
    QByteArray bytes;
    if (args[1] == QLatin1String("png")) {
        if (sizes.size() != 1) return fail("one size for a PNG");
        bytes = png(draw(svg, sizes[0]));
    } else if (args[1] == QLatin1String("ico")) {
        QList<QByteArray> pictures;
        // Encoded first, because each directory entry below needs its picture's byte count.
        for (const int size : sizes) pictures.append(png(draw(svg, size)));
        put<quint16>(bytes, 0);
        put<quint16>(bytes, 1);  // icon
        put<quint16>(bytes, quint16(sizes.size()));
        // Pictures start after the 6-byte header and 16 bytes an entry: three sizes give 6 + 48 =
        // 54.
        quint32 offset = quint32(6 + 16 * sizes.size());
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            bytes.append(char(sizes[i] & 0xFF)).append(char(sizes[i] & 0xFF));  // 256 is written as 0
            bytes.append(char(0)).append(char(0));                              // no palette
            put<quint16>(bytes, 1);                                             // planes
            put<quint16>(bytes, 32);                                            // bits a pixel
            put<quint32>(bytes, quint32(pictures[i].size()));
            put<quint32>(bytes, offset);
            offset += quint32(pictures[i].size());
        }
        // Must keep the order of the entries, as their offsets were summed that way.
        for (const QByteArray& picture : pictures) bytes.append(picture);
    } else {
        return fail("the first word is png or ico");
    }
    // QSaveFile replaces the target only on commit, so a failed write leaves an earlier output
    // intact.
    QSaveFile out(args[3]);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return fail("cannot write");
    return 0;
}
