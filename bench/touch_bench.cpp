// Two fingers drawing at once against one, both through Contacts and the board controller on
// a 1080p board: each finger a pencil stroke and an undo step of its own. The goal: two strokes
// at once cost at most 2.2 times one stroke (each finger's segment hardly more than a lone one's;
// the rest is the swapping of the strokes and the tile check between them).
//
// One iteration draws a stroke with one finger and a pair of strokes with two fingers, on
// boards of their own, in alternating order so that drift on a busy machine cancels out; only
// the moves are timed (presses and releases, where the steps are packed, are not). Arg 0: the
// two strokes far apart; arg 1: close enough to share tiles, so their steps join.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "board/BoardController.h"
#include "board/Contacts.h"
#include "core/Prompts.h"
#include "support/FakePlatform.h"
#include "support/SilentPrompts.h"

using namespace kivo;
using kivo::test::SilentPrompts;

namespace {

const QSize kBoard(1920, 1080);
constexpr int kSegments = 64;

double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Point i of stroke k, as in the pencil's benchmark: short moves down-right from a start
// that changes per stroke; `row` puts the second finger's stroke below the first.
QPoint handPoint(int k, int i, int row) {
    const QPoint origin(100 + (k * 389) % (kBoard.width() - 800), 100 + (k * 211) % (kBoard.height() - 700) + row);
    const int wobble = ((i / 8) % 2) ? 2 : -1;
    return origin + QPoint(7 * i, 3 * i + wobble * (i % 8));
}

Contact finger(int id, Contact::Phase phase, QPoint at) {
    Contact c;
    c.id = id;
    c.phase = phase;
    c.pos = at;
    c.diameters = QSizeF(12, 12);
    return c;
}

struct Board {
    FakePlatform platform;
    SilentPrompts prompts;
    BoardController controller{kBoard, platform, prompts};
    ulong ms = 0;

    Board() {
        controller.setPenWidthText(QStringLiteral("4"));
        controller.setPenColor(clRed);
        controller.selectTool(ToolId::Pencil);
        controller.preparePage();
        controller.contacts().setPalmWidth(120);
    }
    void frame(const std::vector<Contact>& points) { controller.contacts().touch(points, ms += 8); }
};

void twoAgainstOne(benchmark::State& state) {
    const int gap = state.range(0) ? 10 : 400;  // between the two fingers' strokes
    Board one, two;
    double oneTime = 0, twoTime = 0;
    std::vector<double> ratios;
    int k = 0;
    for (auto _ : state) {
        double t1 = 0, t2 = 0;
        const auto single = [&] {
            one.frame({finger(1, Contact::Phase::Down, handPoint(k, 0, 0))});
            const double t0 = cpuNow();
            for (int j = 1; j <= kSegments; ++j) one.frame({finger(1, Contact::Phase::Moved, handPoint(k, j, 0))});
            t1 = cpuNow() - t0;
            one.frame({finger(1, Contact::Phase::Up, handPoint(k, kSegments, 0))});
        };
        const auto pair = [&] {
            two.frame({finger(1, Contact::Phase::Down, handPoint(k, 0, 0)),
                       finger(2, Contact::Phase::Down, handPoint(k, 0, gap))});
            const double t0 = cpuNow();
            for (int j = 1; j <= kSegments; ++j)
                two.frame({finger(1, Contact::Phase::Moved, handPoint(k, j, 0)),
                           finger(2, Contact::Phase::Moved, handPoint(k, j, gap))});
            t2 = cpuNow() - t0;
            two.frame({finger(1, Contact::Phase::Up, handPoint(k, kSegments, 0)),
                       finger(2, Contact::Phase::Up, handPoint(k, kSegments, gap))});
        };
        if (k % 2) {
            pair();
            single();
        } else {
            single();
            pair();
        }
        oneTime += t1;
        twoTime += t2;
        if (t1 > 0) ratios.push_back(t2 / t1);
        ++k;
    }
    const double segments = double(state.iterations()) * kSegments;
    state.counters["one_cpu_us"] = 1e6 * oneTime / segments;
    state.counters["two_cpu_us"] = 1e6 * twoTime / segments;
    state.counters["ratio_cpu"] = twoTime / oneTime;
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(ratios.size() / 2), ratios.end());
        state.counters["ratio_cpu_median"] = ratios[ratios.size() / 2];
    }
    state.counters["steps_one"] = double(one.controller.history().undoDepth(0));
    state.counters["steps_two"] = double(two.controller.history().undoDepth(0));
}

}  // namespace

BENCHMARK(twoAgainstOne)->Arg(0)->Arg(1)->ArgName("sharing_tiles")->MinTime(2.0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("Goal: ratio_cpu (two strokes at once / one stroke) at most 2.2.\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
