// A scroll area holding a list box of 2,000 rows during a fling, a frame at a time: time per frame and
// heap allocations per frame (target: none in steady state), next to the same frame with the list at
// rest. The GUI logic and draw run through the GUI root; drawing goes to the recording graphics with
// recording off, so that the figures are the toolkit's own. Allocations are counted by a replaced global
// operator new while a frame runs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "engine_res/RatioReporter.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/scrollarea.h"
#include "support/gui/fixed_font.h"
#include "support/gui/gui_harness.h"

namespace {
bool counting = false;
uint64_t allocations = 0;

void* allocate(size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t size) {
    return allocate(size);
}
void* operator new[](size_t size) {
    return allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(size != 0 ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(size != 0 ? size : 1);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

namespace {

using gui::Rectangle;

constexpr int kRows = 2000;

// A 300 x 400 scroll area at (50, 50) of an 800 x 600 GUI over a list box of 2,000 one-line rows 16 high.
struct FlingWorld {
    gui::test::GuiHarness harness;
    gui::test::FixedFont font;
    gui::MyListModel model;
    gui::ListBox list{&model, false};
    gui::ScrollArea area{&list, false};
    bool down = true;

    FlingWorld() {
        gui::Widget::setGlobalFont(&font);
        harness.graphics.recording = false;
        area.setDimension(Rectangle(50, 50, 300, 400));
        list.setRowHeight(16);
        list.setWidth(280);
        list.setAutoNewLine(true);
        list.adjustSize();
        for (int i = 0; i < kRows; ++i) list.addElement("row " + std::to_string(i) + " ^1in colour^0 and plain");
        harness.top.add(&area);
        harness.gui.logic();
        area.setVerticalScrollAmount(area.getVerticalMaxScroll() / 2);
    }
    ~FlingWorld() {
        harness.top.remove(&area);
        area.setContent(nullptr, false);
        gui::Widget::setGlobalFont(nullptr);
    }

    // A 200-pixel flick in 100 ms: 51 frames of replay; the direction alternates so that the view never
    // sits at an end.
    void fling() {
        const float dy = down ? -200.0f : 200.0f;
        down = !down;
        gui::MouseEvent press(&area, false, false, false, false, gui::MouseEvent::PRESSED, gui::MouseEvent::LEFT,
                              100, 200, 1, 1000, 1);
        gui::MouseEvent release(&area, false, false, false, false, gui::MouseEvent::RELEASED,
                                gui::MouseEvent::LEFT, 100, 200 + dy, 1, 1100, 1);
        area.mousePressReleased(press, release);
    }
};

FlingWorld& world() {
    static FlingWorld* w = new FlingWorld();
    return *w;
}

// One frame per iteration; withDraw adds the draw pass. The allocation count leaves out the frames that
// start a new fling (they fill the path again, in place).
void frames(benchmark::State& state, bool flinging, bool withDraw) {
    FlingWorld& w = world();
    uint64_t counted = 0;
    uint64_t steady = 0;
    for (auto _ : state) {
        const bool starts = flinging && w.area.getPathLength() == 0;
        if (starts) w.fling();
        allocations = 0;
        counting = true;
        w.harness.gui.logic();
        if (withDraw) w.harness.gui.draw();
        counting = false;
        if (!starts) {
            counted += allocations;
            ++steady;
        }
    }
    state.counters["allocs/frame"] = steady != 0 ? static_cast<double>(counted) / static_cast<double>(steady) : 0;
}

void BM_FlingLogic(benchmark::State& state) {
    frames(state, true, false);
}
BENCHMARK(BM_FlingLogic)->Unit(benchmark::kMicrosecond);

void BM_RestLogic(benchmark::State& state) {
    frames(state, false, false);
}
BENCHMARK(BM_RestLogic)->Unit(benchmark::kMicrosecond);

void BM_FlingFrame(benchmark::State& state) {
    frames(state, true, true);
}
BENCHMARK(BM_FlingFrame)->Unit(benchmark::kMicrosecond);

void BM_RestFrame(benchmark::State& state) {
    frames(state, false, true);
}
BENCHMARK(BM_RestFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_FlingLogic", "BM_RestLogic", "fling logic / rest logic, 2,000 rows, per frame");
    reporter.printRatio("BM_FlingFrame", "BM_RestFrame", "fling frame / rest frame (logic and draw)");
    benchmark::Shutdown();
    return 0;
}
