#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/gui/probe_listener.h"
#include "support/gui/probe_widget.h"

namespace gui {
namespace {

using test::ProbeListener;
using test::ProbeWidget;

// Listeners that unregister each other while a widget event goes round still each get the event once,
// whether the list fits the inline snapshot or not.
TEST(WidgetListenersTest, EveryListenerOfTheEventGetsItOnceWhileTheListChanges) {
    for (size_t count : {3u, 8u, 9u, 20u}) {
        ProbeWidget w("w");
        std::vector<std::unique_ptr<ProbeListener>> probes;
        for (size_t i = 0; i < count; ++i) {
            probes.push_back(std::make_unique<ProbeListener>());
            w.addWidgetListener(probes.back().get());
        }
        // The first listener takes all the others off when it hears of a resize.
        struct Remover : WidgetListener {
            Widget* widget = nullptr;
            std::vector<std::unique_ptr<ProbeListener>>* others = nullptr;
            void widgetResized(const WidgetEvent&) override {
                for (auto& p : *others) widget->removeWidgetListener(p.get());
            }
        } remover;
        remover.widget = &w;
        remover.others = &probes;
        w.removeWidgetListener(probes[0].get());
        w.addWidgetListener(&remover);
        w.addWidgetListener(probes[0].get());
        w.setWidth(10);
        for (size_t i = 0; i < count; ++i) EXPECT_EQ(probes[i]->entries().size(), 1u) << count << " / " << i;
        w.setWidth(20);
        for (size_t i = 0; i < count; ++i) EXPECT_EQ(probes[i]->entries().size(), 1u) << count << " / " << i;
    }
}

}  // namespace
}  // namespace gui
