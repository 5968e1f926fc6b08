// GUI toolkit costs over a 500-widget tree, drawn into the recording graphics with recording off so
// that the figures are the toolkit's own: logic, draw, hit tests, event distribution, lookups by id.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/SystemFont.h"
#include "engine_video/opengl/SystemText.h"
#include "engine_video/opengl/gles_graphics.h"
#include "gui/gui.h"
#include "gui/uigraphics.h"
#include "gui/uiimagefont.h"
#include "gui/uiinput.h"
#include "gui/widgets/container.h"
#include "platform/GlSurface.h"
#include "support/gui/gui_harness.h"
#include "support/gui/probe_widget.h"
#include "support/gui/recording_graphics.h"

namespace {

using gui::Container;
using gui::Rectangle;

// A leaf that draws its caption with its font, as labels do.
class TextLeaf : public gui::Widget {
public:
    void draw(gui::Graphics* graphics) override {
        graphics->setColor(getForegroundColor());
        graphics->setFont(getFont());
        graphics->drawText(getCaption(), 2, 2);
    }
};

// 10 panels of 5 rows of 9 leaves, plus a 10-deep chain of containers in the last panel: 520 widgets.
// With text, every leaf draws a short Chinese or Latin caption; every ninth one runs past its leaf.
struct Tree {
    gui::test::GuiHarness harness{Rectangle(0, 0, 1000, 800)};
    Container& top = harness.top;
    gui::Gui& gui = harness.gui;
    gui::UiInput& input = harness.input;
    std::vector<std::unique_ptr<gui::Widget>> widgets;
    gui::Widget* deepest = nullptr;

    explicit Tree(bool withText = false) {
        for (int p = 0; p < 10; ++p) {
            auto panel = std::make_unique<Container>();
            panel->setId("panel" + std::to_string(p));
            panel->setDimension(
                Rectangle(static_cast<float>(p % 5) * 200, static_cast<float>(p / 5) * 400, 190, 390));
            top.add(panel.get());
            for (int r = 0; r < 5; ++r) {
                auto row = std::make_unique<Container>();
                row->setDimension(Rectangle(0, static_cast<float>(r) * 70, 190, 65));
                panel->add(row.get());
                for (int l = 0; l < 9; ++l) {
                    const std::string id =
                        "leaf" + std::to_string(p) + "_" + std::to_string(r) + "_" + std::to_string(l);
                    const Rectangle area(static_cast<float>(l) * 20, 5, 18, 50);
                    std::unique_ptr<gui::Widget> leaf;
                    if (withText) {
                        leaf = std::make_unique<TextLeaf>();
                        leaf->setId(id);
                        leaf->setDimension(area);
                        leaf->setCaption(l == 8 ? "中文字" : l % 2 == 0 ? "中" : "Ab");
                        leaf->setForegroundColor(gui::Color(255, 255, 255, 255));
                    } else {
                        leaf = std::make_unique<gui::test::ProbeWidget>(id, area);
                    }
                    row->add(leaf.get());
                    widgets.push_back(std::move(leaf));
                }
                widgets.push_back(std::move(row));
            }
            widgets.push_back(std::move(panel));
        }
        Container* parent = static_cast<Container*>(top.findWidgetById("panel9"));
        for (int d = 0; d < 10; ++d) {
            auto c = std::make_unique<Container>();
            c->setId("deep" + std::to_string(d));
            c->setDimension(
                Rectangle(2, 2, 150 - static_cast<float>(d) * 10, 60 - static_cast<float>(d) * 4));
            c->setTouchScale(1.1f, 1.1f, 1);
            parent->add(c.get());
            parent = c.get();
            widgets.push_back(std::move(c));
        }
        deepest = parent;
        harness.graphics.recording = false;
    }
};

void BM_LogicAndDraw(benchmark::State& state) {
    Tree tree;
    for (auto _ : state) {
        tree.gui.logic();
        tree.gui.draw();
    }
    state.counters["widgets"] = static_cast<double>(gui::Widget::liveWidgetCount());
    state.counters["ns_per_widget"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(gui::Widget::liveWidgetCount()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LogicAndDraw);

void BM_Draw(benchmark::State& state) {
    Tree tree;
    for (auto _ : state) tree.gui.draw();
}
BENCHMARK(BM_Draw);

void BM_HitTestDeepest(benchmark::State& state) {
    Tree tree;
    Container* root = &tree.top;
    for (auto _ : state) {
        // The widget under a point inside the innermost chain container, as the root finds it.
        gui::Widget* w = root;
        int x = 805;
        int y = 405;
        while (gui::Widget* child = [&] {
            int ax = 0;
            int ay = 0;
            w->getAbsolutePosition(ax, ay);
            return w->getWidgetAt(x - ax, y - ay);
        }()) {
            w = child;
        }
        benchmark::DoNotOptimize(w);
    }
}
BENCHMARK(BM_HitTestDeepest);

// One press, one move and one release on the innermost touch-scaled container: hit tests, enter
// events up the chain, drag, release and click distribution.
void BM_PressMoveRelease(benchmark::State& state) {
    Tree tree;
    for (auto _ : state) {
        tree.input.pushGameEvent({GameInput::kPointerPressed, 0, 805, 405, 0, "", 1});
        tree.input.pushGameEvent({GameInput::kPointerMoved, 0, 806, 406, 0, "", 1});
        tree.input.pushGameEvent({GameInput::kPointerReleased, 0, 806, 406, 0, "", 1});
        tree.gui.logic();
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_PressMoveRelease);

void BM_FindLastLeafById(benchmark::State& state) {
    Tree tree;
    for (auto _ : state) benchmark::DoNotOptimize(tree.top.findWidgetById("deep9"));
}
BENCHMARK(BM_FindLastLeafById);

// The system-font text with the UI font (size 14, row height 16) as the widgets' font, for as long as it
// lives.
struct UiText {
    gui::UiImagefont font{""};
    UiText() {
        setSystemFontFile("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
        installSystemText();
        initTextAtlas();
        font.setSize(14);
        font.setRowHeight(16);
        gui::Widget::setGlobalFont(&font);
    }
    ~UiText() {
        gui::Widget::setGlobalFont(nullptr);
        releaseTextAtlas();
        setGraphicTextBackend(nullptr);
        setWindowTextServices(nullptr);
    }
};

// The tree drawn through the real backend into the renderer's command list on a headless GL surface;
// the flush that draws the list is left out of the time. With text, texts come from the text atlas after
// the first frame.
void drawThroughUiGraphics(benchmark::State& state, bool withText) {
    std::string error;
    auto surface = createHeadlessGlSurface(1000, 800, &error);
    if (!surface || !surface->makeCurrent()) {
        state.SkipWithError(("no headless OpenGL ES 1.1: " + error).c_str());
        return;
    }
    InitGraphics(1000, 800, 1);
    std::unique_ptr<UiText> text = withText ? std::make_unique<UiText>() : nullptr;
    Tree tree(withText);
    Graphic graphic(nullptr);
    graphic.setClip(0, 0, 1000, 800);
    gui::UiGraphics ui(&graphic);
    tree.gui.setGraphics(&ui);
    int64_t commands = 0;
    for (auto _ : state) {
        tree.gui.draw();
        state.PauseTiming();
        commands += getQueuedCommandCount();
        flushRenderCommands();
        state.ResumeTiming();
    }
    state.counters["commands_per_draw"] =
        static_cast<double>(commands) / static_cast<double>(state.iterations());
    tree.gui.setGraphics(&tree.harness.graphics);
}

void BM_DrawThroughUiGraphics(benchmark::State& state) {
    drawThroughUiGraphics(state, false);
}
BENCHMARK(BM_DrawThroughUiGraphics);

// Every leaf draws its caption through the UI font and the system-font text.
void BM_DrawTextThroughUiGraphics(benchmark::State& state) {
    drawThroughUiGraphics(state, true);
}
BENCHMARK(BM_DrawTextThroughUiGraphics);

}  // namespace

BENCHMARK_MAIN();
