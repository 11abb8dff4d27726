// The board file and the stored pages. Save and load of ten inked pages at 1920 x 1080, each
// timed (thread CPU time) in the same loop as bare zlib level 9 on the same record area
// (counter vs_zlib: ours / bare), with the peak memory the save or load adds (counter peak_vs_goal: peak / (record
// area + compressed size); the goal is at most 1.10). A hundred stored 3840 x 2160 pages with
// their VmRSS, and leafing at that size.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <ctime>
#include <fstream>
#include <string>
#include <zlib.h>

#include "board/BoardFile.h"
#include "board/PageStore.h"
#include "board/Pages.h"
#include "support/Pictures.h"

using namespace kivo;

namespace {

// Thread CPU time, page faults included: other programs on a busy machine do not move it.
struct Clock {
    using time_point = double;
    static double now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
};
double seconds(double since) { return Clock::now() - since; }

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

PageList tenPages() {
    PageList pages;
    for (int i = 0; i < 10; ++i) pages.push_back(StoredPage::fromImage(inkedPage({1920, 1080}, quint32(100 + i))));
    return pages;
}

const PageList& fullHdPages() {
    static const PageList pages = tenPages();
    return pages;
}

QString scratchFile() { return QDir::temp().filePath(QStringLiteral("kivo-bench.wbf")); }

QByteArray bareCompress(const RecordArea& area) {
    uLongf n = compressBound(uLong(area.length));
    QByteArray out(qsizetype(n), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, area.bytes.get(), uLong(area.length), 9);
    out.resize(qsizetype(n));
    return out;
}

void SaveTenPagesFullHd(benchmark::State& state) {
    const PageList& pages = fullHdPages();
    RecordArea area;
    buildRecordArea(pages, area);
    double ours = 0, bare = 0;
    qint64 compressed = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        const BoardFileResult r = SaveBoardFile(scratchFile(), pages, nullptr);
        const double mine = seconds(t);
        if (!r.ok()) state.SkipWithError("save failed");
        t = Clock::now();
        const QByteArray reference = bareCompress(area);
        bare += seconds(t);
        ours += mine;
        compressed = reference.size();
        state.SetIterationTime(mine);
    }
    const qint64 areaLength = area.length;
    area = {};
    const long before = statusKb("VmRSS");
    resetPeak();
    SaveBoardFile(scratchFile(), pages, nullptr);
    const double peak = double(statusKb("VmHWM") - before) * 1024;
    state.counters["vs_zlib"] = ours / bare;
    state.counters["zlib_ms"] = 1000 * bare / double(state.iterations());
    state.counters["area_MB"] = double(areaLength) / 1e6;
    state.counters["compressed_MB"] = double(compressed) / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_vs_goal"] = peak / double(areaLength + compressed);
}
BENCHMARK(SaveTenPagesFullHd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void LoadTenPagesFullHd(benchmark::State& state) {
    SaveBoardFile(scratchFile(), fullHdPages(), nullptr);
    QFile f(scratchFile());
    f.open(QIODevice::ReadOnly);
    const QByteArray file = f.readAll();
    const qint64 areaLength = qFromLittleEndian<qint32>(file.constData());
    double ours = 0, bare = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        PageList pages;
        const BoardFileResult r = LoadBoardFile(scratchFile(), pages, nullptr);
        const double mine = seconds(t);
        if (!r.ok() || pages.size() != 10) state.SkipWithError("load failed");
        pages.clear();
        t = Clock::now();
        QByteArray out(qsizetype(areaLength), Qt::Uninitialized);
        uLongf n = uLongf(areaLength);
        uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(file.constData() + 4),
                   uLong(file.size() - 4));
        benchmark::DoNotOptimize(out.data());
        bare += seconds(t);
        ours += mine;
        state.SetIterationTime(mine);
    }
    const long before = statusKb("VmRSS");
    resetPeak();
    {
        PageList pages;
        LoadBoardFile(scratchFile(), pages, nullptr);
    }
    const double peak = double(statusKb("VmHWM") - before) * 1024;
    state.counters["vs_zlib"] = ours / bare;
    state.counters["zlib_ms"] = 1000 * bare / double(state.iterations());
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_vs_goal"] = peak / double(areaLength + file.size());
}
BENCHMARK(LoadTenPagesFullHd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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

}  // namespace

BENCHMARK_MAIN();
