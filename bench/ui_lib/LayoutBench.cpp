// Loading a window of about 300 widgets from a layout file of the asset archive (read, parse, build, the
// image layers through the image cache), next to a plain parse of the same file's bytes by the XML
// parser (target: the load takes at most 3 times the parse). The widgets use the fixed test font, so
// that the figures are the toolkit's own and not the system font's.
#include <benchmark/benchmark.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine_res/RatioReporter.h"
#include "gui/uiimagecache.h"
#include "gui/uilayoutloader.h"
#include "gui/widgets/container.h"
#include "support/gui/fixed_font.h"
#include "support/gui/layout_samples.h"
#include "support/gui/ui_assets.h"

namespace {

constexpr int kWidgets = 300;

struct LayoutWorld {
    gui::test::UiAssets assets;
    gui::test::FixedFont font;
    gui::Container window;
    std::string text = gui::test::generatedLayout(kWidgets);

    LayoutWorld() {
        assets.add("assets/image/ui_image/panel.dt0", gui::test::UiAssets::solidDt0(61, 32, 32, 0xFF2060A0u), 61);
        assets.add("assets/ui/window.xml", testres::Bytes(text.begin(), text.end()));
        if (!assets.write()) std::fprintf(stderr, "layout bench: the archive could not be written\n");
        gui::Widget::setGlobalFont(&font);
        UiLayoutLoader::setImageCache(UiImageCache::getInstance());
        window.setSize(800, 600);
    }
    ~LayoutWorld() {
        window.clear(true);
        UiLayoutLoader::destroy();
        UiLayoutLoader::setImageCache(nullptr);
        gui::Widget::setGlobalFont(nullptr);
    }
};

LayoutWorld& world() {
    static LayoutWorld* w = new LayoutWorld();
    return *w;
}

size_t countWidgets(const gui::Widget* w) {
    size_t n = 1;
    if (auto* c = dynamic_cast<const gui::BasicContainer*>(w)) {
        for (const gui::Widget* child : c->getChildren()) n += countWidgets(child);
    }
    return n;
}

// The file's bytes copied (the parse works in place) and parsed into a document.
void BM_PlainParse(benchmark::State& state) {
    const std::string& text = world().text;
    std::vector<char> buffer(text.size() + 1);
    rapidxml::xml_document<char> document;
    for (auto _ : state) {
        std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
        document.parse<0>(buffer.data());
        benchmark::DoNotOptimize(document.first_node());
        document.clear();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainParse);

// The whole load from the archive; the widgets built are freed outside the timing.
void BM_LoadLayout(benchmark::State& state) {
    LayoutWorld& w = world();
    size_t widgets = 0;
    for (auto _ : state) {
        if (UiLayoutLoader::getInstance()->loadLayout(&w.window, "ui/window.xml", 0, 0) != 1) {
            state.SkipWithError("the layout did not load");
            break;
        }
        state.PauseTiming();
        widgets = countWidgets(&w.window) - 1;
        w.window.clear(true);
        state.ResumeTiming();
    }
    state.counters["widgets"] = static_cast<double>(widgets);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.text.size()));
}
BENCHMARK(BM_LoadLayout);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("layout file: %zu bytes\n", world().text.size());
    reporter.printRatio("BM_LoadLayout", "BM_PlainParse", "layout load of 300 widgets / plain parse (target <= 3)");
    benchmark::Shutdown();
    return 0;
}
