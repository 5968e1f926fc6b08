#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/widgets/container.h"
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

// A child whose logic deletes the children after it: the walk over the container's children skips them,
// with few children or more than fit the snapshot without the heap.
TEST(WidgetListenersTest, ChildrenDeletedDuringTheLogicWalkAreSkipped) {
    for (size_t count : {4u, 16u, 17u, 40u}) {
        Container box;
        std::vector<std::unique_ptr<ProbeWidget>> others;
        struct Deleter : ProbeWidget {
            std::vector<std::unique_ptr<ProbeWidget>>* victims = nullptr;
            void logic() override {
                ProbeWidget::logic();
                victims->clear();
            }
        } first;
        first.victims = &others;
        box.add(&first);
        for (size_t i = 1; i < count; ++i) {
            others.push_back(std::make_unique<ProbeWidget>("p" + std::to_string(i)));
            box.add(others.back().get());
        }
        box.logic();  // ASan: no call on a deleted child
        EXPECT_EQ(first.logicCount, 1) << count;
        EXPECT_EQ(box.getChildren().size(), 1u) << count;
    }
}

}  // namespace
}  // namespace gui
