#pragma once

#include <string>

#include "gui/widget.h"

namespace gui::test {

// A plain leaf widget: drawing records "draw <id>" on recording graphics, or raises when asked to.
class ProbeWidget : public Widget {
public:
    explicit ProbeWidget(const std::string& id = "", Rectangle dimension = Rectangle());

    void draw(Graphics* graphics) override;
    void logic() override { ++logicCount; }

    bool throwOnDraw = false;
    int logicCount = 0;
};

}  // namespace gui::test
