/*
 * Exports small made-up lessons and reads the results back to show that each page comes out with
 * its exact pixels. The tests hand exportLesson a callback that supplies a page's picture by
 * index, then compare the written files with the same pictures through expectSamePixels. The PDF
 * is read by poppler's tools, run as separate processes, so that check does not lean on the
 * exporter's own code. Files go to a temporary folder that is removed when the test ends.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "board/LessonExport.h"

using namespace kivo;

namespace {

// A picture whose every pixel differs from its neighbours.
QImage pattern(int w, int h, int seed) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb((x * 7 + seed) % 256, (y * 13 + seed) % 256, (x * y) % 256));
    return image;
}

// Both pictures are brought to RGB32 first, because one loaded from a file may have another pixel
// format. A size mismatch returns from this helper alone, before the loop could read outside the
// smaller picture; the calling test goes on. Differences are counted so that a bad picture gives
// one failure, not thousands.
void expectSamePixels(const QImage& got, const QImage& want) {
    ASSERT_EQ(got.size(), want.size());
    const QImage a = got.convertToFormat(QImage::Format_RGB32), b = want.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

}  // namespace

TEST(LessonExport, TheNameChoosesTheKindAndASeriesIsNumbered) {
    EXPECT_EQ(saveKindOf("/a/lesson.wbf"), SaveKind::BoardFile);
    EXPECT_EQ(saveKindOf("/a/lesson"), SaveKind::BoardFile);
    EXPECT_EQ(saveKindOf("/a/lesson.PDF"), SaveKind::Pdf);
    EXPECT_EQ(saveKindOf("/a/lesson.png"), SaveKind::PngSeries);
    // The number has at least two digits and widens with the page count, so names sort in page
    // order: 3 pages start at 01, 120 pages at 001.
    EXPECT_EQ(pngSeriesNames("/a/lesson.png", 3), (QStringList{"/a/lesson-01.png", "/a/lesson-02.png", "/a/lesson-03.png"}));
    EXPECT_EQ(pngSeriesNames("/a/my.lesson.png", 120).last(), "/a/my.lesson-120.png");
    EXPECT_EQ(pngSeriesNames("/a/lesson.png", 120).first(), "/a/lesson-001.png");
}

// Read back by poppler: its pictures, one a page, exactly (pdfimages), and the pages' sizes in
// points, a point a pixel (pdfinfo). (pdftoppm at 72 dpi smooths a picture drawn 1:1.)
TEST(LessonExport, APdfHasAPagePerBoardPageWithItsPixelsBack) {
    const QString images = QStandardPaths::findExecutable("pdfimages");
    const QString info = QStandardPaths::findExecutable("pdfinfo");
    if (images.isEmpty() || info.isEmpty()) GTEST_SKIP() << "poppler-utils read the document back";
    QTemporaryDir folder;
    const std::vector<QImage> pages = {pattern(40, 30, 1), pattern(20, 50, 99)};
    std::vector<int> told;
    const ExportResult result = exportLesson(SaveKind::Pdf, folder.filePath("lesson.pdf"), 2,
                                             [&](int i) { return pages[std::size_t(i)]; }, [&](int i) { told.push_back(i); });
    ASSERT_TRUE(result.ok()) << result.reason.toStdString();
    EXPECT_EQ(told, (std::vector<int>{0, 1}));
    QProcess run;
    run.start(images, {"-png", folder.filePath("lesson.pdf"), folder.filePath("back")});
    ASSERT_TRUE(run.waitForFinished(30000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    expectSamePixels(QImage(folder.filePath("back-000.png")), pages[0]);
    expectSamePixels(QImage(folder.filePath("back-001.png")), pages[1]);
    EXPECT_FALSE(QFile::exists(folder.filePath("back-002.png")));
    // Given a page range, pdfinfo prints a numbered size line for each page, which the patterns
    // below rely on.
    run.start(info, {"-f", "1", "-l", "2", folder.filePath("lesson.pdf")});
    ASSERT_TRUE(run.waitForFinished(30000));
    const QString said = QString::fromUtf8(run.readAllStandardOutput());
    EXPECT_TRUE(said.contains(QRegularExpression("Pages: +2\\b"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QRegularExpression("Page +1 size: +40 x 30 pts"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QRegularExpression("Page +2 size: +20 x 50 pts"))) << said.toStdString();
}

TEST(LessonExport, APngSeriesHasAPicturePerPageAndAFailureNamesTheFile) {
    QTemporaryDir folder;
    const std::vector<QImage> pages = {pattern(8, 6, 3), pattern(5, 9, 4)};
    const auto page = [&](int i) { return pages[std::size_t(i)]; };
    ASSERT_TRUE(exportLesson(SaveKind::PngSeries, folder.filePath("lesson.png"), 2, page).ok());
    expectSamePixels(QImage(folder.filePath("lesson-01.png")), pages[0]);
    expectSamePixels(QImage(folder.filePath("lesson-02.png")), pages[1]);
    EXPECT_FALSE(QFile::exists(folder.filePath("lesson.png")));

    for (const SaveKind kind : {SaveKind::Pdf, SaveKind::PngSeries}) {
        // The folder "missing" is never made, so both kinds must fail. The kind is passed in, not
        // taken from the .x ending. Only the start of the path is compared, because a series puts
        // a number after the stem.
        const ExportResult failed = exportLesson(kind, folder.filePath("missing/lesson.x"), 2, page);
        EXPECT_FALSE(failed.ok());
        EXPECT_TRUE(failed.failedPath.startsWith(folder.filePath("missing/lesson")));
        EXPECT_FALSE(failed.reason.isEmpty());
#ifndef _WIN32
        EXPECT_EQ(failed.reason, QStringLiteral("文件夹不存在")) << "the system's reason, in the user's words";
#endif
    }
    EXPECT_FALSE(QDir(folder.filePath("missing")).exists());
}
