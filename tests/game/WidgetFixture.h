// The game over the script API's resources and a few UI images, with window 5 built in code and listed as
// the current window:
//
//   5 (container, 0,0 256x256)
//     label "hello" (10,20 60x20), button "go" (10,50 60x20), check, radioA and radioB (group "g"),
//     field "typed" (text field), box "one" (text box), list (list box),
//     panel (container, 100,50 80x80) with inner (label, 10,20 30x10),
//     scroll (scroll area, 0,150 50x50) with content (container 50x400),
//     tabs (tabbed area) with the tabs "A" and "B" over the containers tabA and tabB,
//     drop (drop-down), grid (adjust container)
//
// UI images: "icon.png" (8 x 8 red) and "other.png" (4 x 4 blue) under the UI image folder, and the
// animation "ui/b.dt1" (three 8 x 8 frames).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ApiFixture.h"
#include "gui/ui_assets.h"
#include "gui/widgets/adjustingcontainer.h"
#include "gui/widgets/button.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/container.h"
#include "gui/widgets/dropdown.h"
#include "gui/widgets/label.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/radiobutton.h"
#include "gui/widgets/scrollarea.h"
#include "gui/widgets/tabbedarea.h"
#include "gui/widgets/textbox.h"
#include "gui/widgets/textfield.h"

// A script snippet and what it should give: run's answer, or, with a probe, what the probe reads after it.
struct WidgetCase {
    std::string code;
    std::string expected;
    std::function<std::string()> probe = nullptr;
};

inline const std::string kCallbacks = R"(
    function C_WidgetActionEvent(...) if onAction then onAction(...) end end
    function C_WidgetAnimEvent(...) if onAnim then onAnim(...) end end
    function C_WidgetMouseEvent(...) if onMouse then onMouse(...) end end
)";

class WidgetTest : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        archive.file("assets/image/ui_image/icon.dt0", gui::test::UiAssets::solidDt0(31, 8, 8, 0xFFFF0000u))
            .file("assets/image/ui_image/other.dt0", gui::test::UiAssets::solidDt0(32, 4, 4, 0xFF0000FFu));
        g_ = &startApi(kCallbacks + game_, config_);
        buildWindow();
    }
    void TearDown() override {
        flushRenderCommands();
        ApiTest::TearDown();
    }

    // The game script and more of "config"; tests that need them set them before SetUp runs. The widget
    // callbacks call onAction, onAnim and onMouse when the scripts define them.
    std::string game_;
    std::string config_;

    template <class W>
    W* put(gui::Container* parent, W* widget, const char* id, float x, float y, float width, float height) {
        widget->setId(id);
        widget->setDimension(gui::Rectangle(x, y, width, height));
        parent->add(widget, true);
        return widget;
    }

    void buildWindow() {
        window = put(g_->topContainer(), new gui::Container(), "5", 0, 0, 256, 256);
        g_->windowIds() = {5};
        label = put(window, new gui::Label("hello"), "label", 10, 20, 60, 20);
        button = put(window, new gui::Button("go"), "button", 10, 50, 60, 20);
        checkBox = put(window, new gui::CheckBox("check"), "check", 10, 80, 60, 20);
        radioA = put(window, new gui::RadioButton("a", "g"), "radioA", 10, 100, 60, 20);
        radioB = put(window, new gui::RadioButton("b", "g"), "radioB", 10, 120, 60, 20);
        field = put(window, new gui::TextField("typed"), "field", 80, 10, 60, 20);
        box = put(window, new gui::TextBox("one"), "box", 150, 10, 60, 40);
        list = put(window, new gui::ListBox(new gui::MyListModel(), true), "list", 150, 150, 80, 60);
        panel = put(window, new gui::Container(), "panel", 100, 50, 80, 80);
        inner = put(panel, new gui::Label("in"), "inner", 10, 20, 30, 10);
        content = new gui::Container();
        content->setId("content");
        content->setSize(50, 400);
        scroll = put(window, new gui::ScrollArea(content, true), "scroll", 0, 150, 50, 50);
        tabs = put(window, new gui::TabbedArea(), "tabs", 60, 200, 100, 50);
        tabA = new gui::Container();
        tabA->setId("tabA");
        tabB = new gui::Container();
        tabB->setId("tabB");
        tabs->addTab("A", tabA, true);
        tabs->addTab("B", tabB, true);
        drop = put(window, new gui::DropDown(new gui::MyListModel(), nullptr, nullptr, true), "drop", 170, 220, 60, 20);
        grid = put(window, new gui::AdjustContainer(), "grid", 200, 60, 50, 50);
    }

    // Runs each case in order; a script error fails the case.
    void check(const std::vector<WidgetCase>& cases) {
        for (const WidgetCase& c : cases) {
            std::string got = run(c.code);
            EXPECT_EQ(got.rfind("error:", 0), std::string::npos) << c.code << ": " << got;
            if (c.probe) got = c.probe();
            EXPECT_EQ(got, c.expected) << c.code;
        }
    }

    static std::string text(bool value) { return value ? "true" : "false"; }
    static std::string text(int value) { return std::to_string(value); }
    static std::string text(float value) {
        char out[32];
        std::snprintf(out, sizeof out, "%g", static_cast<double>(value));
        return out;
    }

    MainGameV2* g_ = nullptr;
    gui::Container* window = nullptr;
    gui::Label* label = nullptr;
    gui::Button* button = nullptr;
    gui::CheckBox* checkBox = nullptr;
    gui::RadioButton* radioA = nullptr;
    gui::RadioButton* radioB = nullptr;
    gui::TextField* field = nullptr;
    gui::TextBox* box = nullptr;
    gui::ListBox* list = nullptr;
    gui::Container* panel = nullptr;
    gui::Label* inner = nullptr;
    gui::ScrollArea* scroll = nullptr;
    gui::Container* content = nullptr;
    gui::TabbedArea* tabs = nullptr;
    gui::Container* tabA = nullptr;
    gui::Container* tabB = nullptr;
    gui::DropDown* drop = nullptr;
    gui::AdjustContainer* grid = nullptr;
};
