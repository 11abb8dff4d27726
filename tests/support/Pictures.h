#pragma once
// Pictures and external tools shared by the board file tests and benchmark.
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace kivo::test {

// White with a few dozen pen strokes, as a lesson page looks.
// `reach` is how far a stroke moves between its points.
inline QImage inkedPage(QSize size, quint32 seed, int strokes = 30, int reach = 20) {
    QImage page(size, QImage::Format_RGB32);
    page.fill(0xFFFFFFFFu);
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator r(seed);
    for (int i = 0; i < strokes; ++i) {
        QPen pen(QColor::fromRgb(int(r.bounded(200)), int(r.bounded(60)), int(r.bounded(256))));
        pen.setWidth(2 + int(r.bounded(6)));
        p.setPen(pen);
        QPainterPath path;
        int x = int(r.bounded(size.width())), y = int(r.bounded(size.height()));
        path.moveTo(x, y);
        for (int k = 0; k < 40; ++k) {
            x += int(r.bounded(2 * reach + 1)) - reach;
            y += int(r.bounded(2 * reach + 1)) - reach;
            path.lineTo(x, y);
        }
        p.drawPath(path);
    }
    return page;
}

// Runs a program; its standard output, or a null array when it fails.
inline QByteArray runTool(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess proc;
    proc.start(program, args);
    if (!proc.waitForStarted(10000)) return {};
    if (!input.isEmpty()) proc.write(input);
    proc.closeWriteChannel();
    if (!proc.waitForFinished(60000) || proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) return {};
    QByteArray out = proc.readAllStandardOutput();
    if (out.isNull()) out = QByteArray("");
    return out;
}

// The pixels ImageMagick reads from an image file, as 8-bit RGB triples; empty on failure.
inline QByteArray magickPixels(const QString& file) {
    return runTool(QStringLiteral("convert"),
                   {file, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgb:-")});
}

// The same triples from an image of ours.
inline QByteArray rgbTriples(const QImage& image) {
    QByteArray out;
    out.reserve(qsizetype(image.width()) * image.height() * 3);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            out.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
        }
    return out;
}

}  // namespace kivo::test
