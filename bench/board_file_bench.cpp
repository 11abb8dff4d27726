// The board file and the stored pages. Save and load of ten inked pages at 1920 x 1080 and
// at 3840 x 2160, each timed (wall clock) in the same loop as bare zlib on the same bytes with
// warm buffers, so that only zlib's own work is the reference:
//   load: counter vs_inflate = ours / zlib's inflate of the stream (goal at most 0.2);
//   save: counter vs_zlib9 = ours / one pass of zlib at level 9 (goal at most 0.6 on two
//   cores), size_vs_zlib9 = our stream / zlib's (goal at most 1.02);
// with the peak memory the save or load adds (peak_vs_goal: peak / (record area + compressed
// size); the goal is at most 1.10). A hundred stored 3840 x 2160 pages with their VmRSS, and
// leafing at that size.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <zlib.h>

#include "board/BoardFile.h"
#include "board/LessonExport.h"
#include "board/PageStore.h"
#include "board/Pages.h"
#include "board/Recovery.h"
#include "support/Pictures.h"

using namespace kivo;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
double seconds(double since) { return now() - since; }

// A lesson page: three dozen strokes that wander about a 48th of the page's width.
QImage inkedPage(QSize size, quint32 seed) { return test::inkedPage(size, seed, 36, size.width() / 48); }

// kB figures from /proc/self/status.
long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

// Starts a new peak: VmHWM falls back to the present VmRSS.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

QSize sizeOf(const benchmark::State& state) { return state.range(0) == 4 ? QSize(3840, 2160) : QSize(1920, 1080); }

// Ten inked pages of each size, made once.
const PageList& tenPages(QSize size) {
    static std::map<int, PageList> made;
    PageList& pages = made[size.width()];
    if (pages.empty())
        for (int i = 0; i < 10; ++i) pages.push_back(StoredPage::fromImage(inkedPage(size, quint32(100 + i))));
    return pages;
}

QString scratchFile() { return QDir::temp().filePath(QStringLiteral("kivo-bench.wbf")); }

// One pass of zlib at level 9 into a buffer that is already there: its size.
uLong bareCompress(const RecordArea& area, std::vector<Bytef>& out) {
    uLongf n = uLongf(out.size());
    compress2(out.data(), &n, area.bytes.get(), uLong(area.length), 9);
    return n;
}

void SaveTenPages(benchmark::State& state) {
    const PageList& pages = tenPages(sizeOf(state));
    RecordArea area;
    buildRecordArea(pages, area);
    std::vector<Bytef> warm(compressBound(uLong(area.length)), 1);
    bareCompress(area, warm);  // every page of it touched once
    double ours = 0, bare = 0;
    qint64 mine = 0, theirs = 0;
    for (auto _ : state) {
        auto t = now();
        const BoardFileResult r = SaveBoardFile(scratchFile(), pages, nullptr);
        const double one = seconds(t);
        if (!r.ok()) state.SkipWithError("save failed");
        t = now();
        theirs = qint64(bareCompress(area, warm));
        bare += seconds(t);
        ours += one;
        state.SetIterationTime(one);
    }
    mine = QFileInfo(scratchFile()).size() - 4;
    const qint64 areaLength = area.length;
    area = {};
    warm = {};
    const long before = statusKb("VmRSS");
    resetPeak();
    SaveBoardFile(scratchFile(), pages, nullptr);
    const double peak = double(statusKb("VmHWM") - before) * 1024;
    state.counters["threads"] = double(std::thread::hardware_concurrency());
    state.counters["vs_zlib9"] = ours / bare;
    state.counters["zlib9_ms"] = 1000 * bare / double(state.iterations());
    state.counters["size_vs_zlib9"] = double(mine) / double(theirs);
    state.counters["area_MB"] = double(areaLength) / 1e6;
    state.counters["compressed_MB"] = double(mine) / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_vs_goal"] = peak / double(areaLength + mine);
}
BENCHMARK(SaveTenPages)->Arg(1)->Arg(4)->ArgName("4K")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void LoadTenPages(benchmark::State& state) {
    SaveBoardFile(scratchFile(), tenPages(sizeOf(state)), nullptr);
    QFile f(scratchFile());
    f.open(QIODevice::ReadOnly);
    const QByteArray file = f.readAll();
    const qint64 areaLength = qFromLittleEndian<qint32>(file.constData());
    std::vector<Bytef> warm(size_t(areaLength), 1);
    double ours = 0, bare = 0;
    for (auto _ : state) {
        auto t = now();
        PageList pages;
        const BoardFileResult r = LoadBoardFile(scratchFile(), pages, nullptr);
        const double mine = seconds(t);
        if (!r.ok() || pages.size() != 10) state.SkipWithError("load failed");
        pages.clear();
        t = now();
        uLongf n = uLongf(areaLength);
        uncompress(warm.data(), &n, reinterpret_cast<const Bytef*>(file.constData() + 4), uLong(file.size() - 4));
        benchmark::DoNotOptimize(warm.data());
        bare += seconds(t);
        ours += mine;
        state.SetIterationTime(mine);
    }
    warm = {};
    const long before = statusKb("VmRSS");
    resetPeak();
    {
        PageList pages;
        LoadBoardFile(scratchFile(), pages, nullptr);
    }
    const double peak = double(statusKb("VmHWM") - before) * 1024;
    state.counters["in_one_go"] =
        areaLength <= kWholeInflateBytes && file.size() <= kWholeReadBytes && wholeInflateBuiltIn();
    state.counters["vs_inflate"] = ours / bare;
    state.counters["inflate_ms"] = 1000 * bare / double(state.iterations());
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_vs_goal"] = peak / double(areaLength + file.size());
}
BENCHMARK(LoadTenPages)->Arg(1)->Arg(4)->ArgName("4K")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A hundred inked pages at 3840 x 2160 kept stored: the process's VmRSS with all of them.
void HundredStoredPages4K(benchmark::State& state) {
    for (auto _ : state) {
        PageList pages;
        QImage page;
        qint64 packed = 0;
        for (int i = 0; i < 100; ++i) {
            page = inkedPage({3840, 2160}, quint32(i));
            pages.push_back(StoredPage::fromImage(page));
            packed += pages.back().compressedSize();
        }
        page = QImage();
        state.counters["VmRSS_MB"] = double(statusKb("VmRSS")) / 1024;
        state.counters["stored_MB"] = double(packed) / 1e6;
        // The first 80 as a board file, for the real program to open (bench/pages_memory.sh):
        // 24.9 MB a page unpacked, more would pass the format's 2 GiB record area.
        if (const QByteArray out = qgetenv("KIVO_BENCH_BOARD"); !out.isEmpty())
            SaveBoardFile(QString::fromLocal8Bit(out), PageList(pages.begin(), pages.begin() + 80), nullptr);
    }
}
BENCHMARK(HundredStoredPages4K)->Unit(benchmark::kMillisecond)->Iterations(1);

// Leafing at 3840 x 2160 through the board's own page commands: two inked stored pages, and
// the page left either drawn on since it was shown (stored again) or not (kept as stored).
void LeafPages4K(benchmark::State& state) {
    const bool drawnOn = state.range(0) != 0;
    BoardModel board(QSize(3840, 2160));
    BoardPages pages(board);
    board.setPage(inkedPage({3840, 2160}, 1));
    pages.NewPage();
    board.setPage(inkedPage({3840, 2160}, 2));
    pages.PreviousPage();  // both stored, page 1 shown
    int dot = 0;
    for (auto _ : state) {
        if (drawnOn) {
            state.PauseTiming();
            QPainter(&board.page()).fillRect(10 + dot++ % 100, 10, 2, 2, Qt::red);
            board.publish(QRect(10, 10, 120, 2));
            state.ResumeTiming();
        }
        if (!pages.NextPage()) pages.PreviousPage();
        benchmark::DoNotOptimize(board.PageBitmap.constBits());
    }
}
BENCHMARK(LeafPages4K)->Arg(0)->Arg(1)->ArgName("drawn_on")->Unit(benchmark::kMillisecond);

// A lesson of thirty inked 1920 x 1080 pages exported (goal: under 2 s), against one pass of
// bare zlib (level 1, as the PDF's pictures) over the same pages' RGB bytes in the same loop.
void ExportThirtyPages(benchmark::State& state) {
    const SaveKind kind = state.range(0) == 0 ? SaveKind::Pdf : SaveKind::PngSeries;
    std::vector<QImage> pages;
    for (quint32 i = 0; i < 30; ++i) pages.push_back(inkedPage({1920, 1080}, 100 + i));
    const QString path = QDir::temp().filePath(kind == SaveKind::Pdf ? "kivo-export-bench.pdf" : "kivo-export-bench.png");
    double ours = 0, bare = 0;
    for (auto _ : state) {
        auto t = now();
        const ExportResult r = exportLesson(kind, path, 30, [&](int i) { return pages[std::size_t(i)]; });
        const double one = seconds(t);
        if (!r.ok()) state.SkipWithError("export failed");
        t = now();
        for (const QImage& page : pages) {
            const QImage rgb = page.convertToFormat(QImage::Format_RGB888);
            uLongf size = compressBound(uLong(rgb.sizeInBytes()));
            std::vector<Bytef> out(size);
            compress2(out.data(), &size, rgb.constBits(), uLong(rgb.sizeInBytes()), 1);
        }
        bare += seconds(t);
        ours += one;
        state.SetIterationTime(one);
    }
    state.counters["zlib1_ms"] = 1000 * bare / double(state.iterations());
    state.counters["vs_zlib1"] = ours / bare;
}
BENCHMARK(ExportThirtyPages)->Arg(0)->Arg(1)->ArgName("png")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The pages kept for recovery after a stroke on a 3840 x 2160 page, three pages in all. The
// window's thread only hands the pages over (goal: at most 5 ms); the worker writes the page
// that changed. Against the same page saved as a board file on the calling thread, in the same
// loop: what keeping it on the window's thread would cost. The stroke that follows at once
// shows what the hand-over leaves to the next paint: the worker still shares the page's pixels
// until it has copied them (the board never hands over during a stroke, and only a second after
// the last one).
void RecoveryAfterAStroke4K(benchmark::State& state) {
    const QSize size(3840, 2160);
    BoardModel board(size);
    BoardPages pages(board);
    board.setPage(inkedPage(size, 1));
    pages.NewPage();
    board.setPage(inkedPage(size, 2));
    pages.NewPage();
    board.setPage(inkedPage(size, 3));
    const QString folder = QDir::temp().filePath(QStringLiteral("kivo-recovery-bench"));
    RecoveryWriter writer(folder);
    writer.keep(pages.keptPages());
    writer.wait();
    const QString boardFile = QDir::temp().filePath(QStringLiteral("kivo-recovery-bench.wbf"));
    double ui = 0, next = 0, worker = 0, save = 0;
    int k = 0;
    const auto stroke = [&] {
        QPainter g(&board.page());
        g.setPen(QPen(Qt::red, 4));
        const int y = 100 + (k++ * 37) % 2000;
        g.drawLine(200, y, 900, y + 40);
        g.end();
        board.publish(QRect(190, y - 10, 720, 60));
    };
    for (auto _ : state) {
        stroke();
        auto t = now();
        writer.keep(pages.keptPages());
        const double handOver = seconds(t);
        t = now();
        stroke();
        next += seconds(t);
        t = now();
        writer.wait();
        worker += seconds(t);
        ui += handOver;
        t = now();
        if (!SaveBoardFile(boardFile, PageList{StoredPage::fromImage(board.page())}, nullptr).ok())
            state.SkipWithError("save failed");
        save += seconds(t);
        state.SetIterationTime(handOver);
    }
    const double n = double(state.iterations());
    state.counters["next_stroke_ms"] = 1000 * next / n;
    state.counters["worker_ms"] = 1000 * worker / n;
    state.counters["save_on_ui_ms"] = 1000 * save / n;
    state.counters["ui_vs_save"] = ui / save;
    RecoveryFolder(folder).remove();
    QDir(folder).removeRecursively();
    QFile::remove(boardFile);
}
BENCHMARK(RecoveryAfterAStroke4K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
