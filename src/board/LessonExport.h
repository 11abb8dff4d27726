#pragma once
// A lesson handed on to people without the program: its pages as one PDF document, a page of
// the document for each page of the board at the page's own pixels (1 pixel = 1 point, the
// pixels kept exactly), or as one PNG picture per page.
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace kivo {

// What the save dialog's name asks for, by its extension.
enum class SaveKind { BoardFile, Pdf, PngSeries };
SaveKind saveKindOf(const QString& path);

// The pictures of a series named after `path` (lesson.png): lesson-01.png, lesson-02.png …,
// with as many digits as the last number needs, two at least.
QStringList pngSeriesNames(const QString& path, int count);

struct ExportResult {
    QString failedPath;  // empty: written
    QString reason;      // the system's words for what went wrong
    bool ok() const { return failedPath.isEmpty(); }
};

// `page(i)` gives page i's picture. Every file is written whole or not at all; `done(i)` is
// told after each page.
ExportResult exportLesson(SaveKind kind, const QString& path, int pageCount, const std::function<QImage(int)>& page,
                          const std::function<void(int)>& done = {});

}  // namespace kivo
