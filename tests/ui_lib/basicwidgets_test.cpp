// Buttons, labels, check boxes and radio buttons: input through the real GUI root, the drawing decisions
// of each look, caption placement, and the radio groups' registry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_util/GameInput.h"
#include "gui/widgets/button.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/label.h"
#include "gui/widgets/radiobutton.h"
#include "support/gui/fake_image.h"
#include "support/gui/fixed_font.h"
#include "support/gui/gui_harness.h"
#include "support/gui/mouse_event.h"
#include "support/gui/probe_listener.h"
#include "support/gui/recording_graphics.h"
#include "support/gui/test_clock.h"

namespace gui {
namespace {

using test::FakeImage;
using test::FixedFont;
using test::mouseEvent;
using test::ProbeListener;
using test::RecordingGraphics;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Enter is sent as kKeyPressed and space as kKeyCode throughout; both are let go with
// kKeyReleased.
constexpr int kEnter = 10;
constexpr int kSpace = 32;

// A GUI root over an 800 x 600 top with the fixed font (10 per character, 16 high) as the global font.
class WidgetInputTest : public ::testing::Test, public test::GuiHarness {
public:
    // The global font is a plain pointer to a member of this fixture. The destructor clears it
    // before the member is gone, so later widgets cannot reach a dead font.
    WidgetInputTest() { Widget::setGlobalFont(&font); }
    ~WidgetInputTest() override { Widget::setGlobalFont(nullptr); }

    // Puts w on the top at r, listened to by probe for actions and touch events.
    void place(Widget& w, Rectangle r) {
        // The caller keeps w: the one-argument add does not take ownership, so a local widget is
        // removed from the top before its scope ends.
        w.setDimension(r);
        w.setId("w");
        top.add(&w);
        w.addActionListener(&probe);
        w.addMouseEventListener(&probe);
    }
    // Moves onto (x, y), presses, moves along the points, releases at the last.
    void tap(int x, int y, std::vector<std::pair<int, int>> path = {}) {
        // The move comes first so that the pointer is already over the widget when the button goes
        // down. With an empty path the release is at the press point.
        move(x, y);
        press(x, y);
        int rx = x, ry = y;
        for (auto [px, py] : path) {
            move(px, py);
            rx = px;
            ry = py;
        }
        release(rx, ry);
    }
    // What the probe received: "action" or the touch code.
    std::vector<std::string> received() const {
        // In the cases below 4 goes with a left press, 3 with its release, 7 with a drag and 12
        // with a slide; 6 and 5 are the right button's press and release.
        std::vector<std::string> out;
        for (const ProbeListener::Entry& e : probe.entries())
            out.push_back(e.what == "action" ? "action" : std::to_string(e.type));
        return out;
    }

    FixedFont font;
    test::TestClock clock{100000};
    ProbeListener probe;
};

TEST_F(WidgetInputTest, ButtonClicksAndKeys) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing and get the fixture as an
        // argument. They reach its members through the base type, which C++ would refuse if those
        // were protected.
        void (*run)(WidgetInputTest& t, Button& b);
        std::vector<std::string> received;
    } cases[] = {
        {"click", [](WidgetInputTest& t, Button&) { t.tap(110, 110); }, {"4", "action", "3"}},
        {"drag of 10 pixels is still a click",
         [](WidgetInputTest& t, Button&) {
             // Both axes move by 10, about 14 in a straight line, and it still clicks: the limit
             // is measured per axis.
             t.tap(110, 110, {{120, 120}});
         },
         {"4", "7", "action", "3"}},
        {"drag of 11 pixels inside: no action, a slide",
         [](WidgetInputTest& t, Button&) {
             // One pixel more on a single axis ends the click. The pointer is still inside, since
             // the button reaches from x = 100 to 300.
             t.tap(110, 110, {{121, 110}});
         },
         {"4", "7", "12", "3"}},
        {"dragged out and released outside: no action, and no drag once outside",
         [](WidgetInputTest& t, Button&) {
             // The button still gets the release, though the pointer is far outside, so it can
             // drop its pressed state.
             t.tap(110, 110, {{500, 500}});
         },
         {"4", "3"}},
        {"right button",
         [](WidgetInputTest& t, Button&) {
             t.move(110, 110);
             // The right button reports its touches but never causes an action.
             t.pointer(GameInput::kRightPressed, 110, 110);
             t.pointer(GameInput::kRightReleased, 110, 110);
         },
         {"6", "5"}},
        {"enter down and up on the focused button",
         [](WidgetInputTest& t, Button& b) {
             b.requestFocus();
             t.key(GameInput::kKeyPressed, kEnter);
             EXPECT_TRUE(b.isPressed());
             t.key(GameInput::kKeyReleased, kEnter);
         },
         {"action"}},
        {"space down and up",
         [](WidgetInputTest& t, Button& b) {
             b.requestFocus();
             t.key(GameInput::kKeyCode, kSpace);
             t.key(GameInput::kKeyReleased, kSpace);
         },
         {"action"}},
        {"space, then focus lost before the release",
         [](WidgetInputTest& t, Button& b) {
             b.requestFocus();
             t.key(GameInput::kKeyCode, kSpace);
             EXPECT_TRUE(b.isPressed());
             // Losing focus cancels the press. Nothing was received at key down either, so the
             // action belongs to the release, which now finds the button no longer pressed.
             t.gui.focusNone();
             EXPECT_FALSE(b.isPressed());
             t.key(GameInput::kKeyReleased, kSpace);
         },
         {}},
        {"another key",
         [](WidgetInputTest& t, Button& b) {
             b.requestFocus();
             t.key(GameInput::kKeyPressed, 'a');
             t.key(GameInput::kKeyReleased, 'a');
         },
         {}},
    };
    for (const Case& c : cases) {
        Button button("OK");
        place(button, Rectangle(100, 100, 200, 100));
        // Drops whatever earlier cases or the placing itself recorded, so that each case sees only
        // its own events.
        probe.clear();
        c.run(*this, button);
        EXPECT_EQ(received(), c.received) << c.name;
        EXPECT_FALSE(button.isPressed()) << c.name;
        // The top holds a pointer to this local button, which ends with the loop pass.
        top.remove(&button);
        // Puts time between the cases, so the next press is not close behind the last one.
        clock.advance(1000);
    }
}

TEST_F(WidgetInputTest, ButtonDeletedByItsActionListenerStopsThere) {
    // Deletes the button from inside its own action call, the hardest moment for the code that is
    // still delivering the release.
    struct Deleter : ActionListener {
        Button* button = nullptr;
        void action(const ActionEvent&) override { delete button; }
    } deleter;
    // Created with new because the listener deletes it; neither the test nor the top owns it.
    auto* button = new Button("x");
    place(*button, Rectangle(0, 0, 50, 50));
    deleter.button = button;
    button->addActionListener(&deleter);
    tap(10, 10);  // asan: nothing touches the button after its action
    EXPECT_FALSE(Widget::widgetExists(button));
}

TEST_F(WidgetInputTest, LabelsAndCheckBoxesAndRadioButtonsOnTouch) {
    Label label("label");
    place(label, Rectangle(0, 0, 100, 30));
    tap(10, 10);
    EXPECT_EQ(received(), (std::vector<std::string>{"4", "action", "3"}));
    top.remove(&label);

    CheckBox box("check");
    place(box, Rectangle(0, 0, 100, 30));
    probe.clear();
    // A drag of 50 is far over the click limit and is reported as a slide, yet the box toggles: it
    // asks only where the release happens.
    tap(10, 10, {{60, 10}});
    EXPECT_TRUE(box.isSelected()) << "a dragged press still toggles when released inside";
    EXPECT_EQ(received(), (std::vector<std::string>{"4", "7", "12", "action", "3"}));
    // The box is 100 wide, so x = 300 is outside and the selection from the tap before stays.
    tap(10, 10, {{300, 10}});
    EXPECT_TRUE(box.isSelected()) << "released outside: no toggle";
    box.requestFocus();
    // Keys toggle a check box as they go down, unlike a button: no release is sent here.
    key(GameInput::kKeyCode, kSpace);
    EXPECT_FALSE(box.isSelected());
    key(GameInput::kKeyPressed, kEnter);
    EXPECT_TRUE(box.isSelected());
    top.remove(&box);

    RadioButton radio("radio", "g");
    place(radio, Rectangle(0, 0, 100, 30));
    // The same drag that toggled the check box leaves the radio button alone; it follows the
    // button's click limit.
    tap(10, 10, {{60, 10}});
    EXPECT_FALSE(radio.isSelected()) << "a dragged press does not select";
    tap(10, 10);
    EXPECT_TRUE(radio.isSelected());
    EXPECT_EQ(RadioButton::getSelectedOfGroup("g"), &radio);
    top.remove(&radio);
}

// Drawing, without the GUI root.
class WidgetDrawTest : public ::testing::Test {
protected:
    WidgetDrawTest() {
        Widget::setGlobalFont(&font);
        g.pushClipArea(Rectangle(0, 0, 800, 600));
        g.recordClip = false;
    }
    ~WidgetDrawTest() override { Widget::setGlobalFont(nullptr); }
    // Layers named l0, l1, ... of 20 x 10, unowned.
    void giveLayers(Widget& w, int count) {
        // Stops at four, the number of images in the fixture. The widget does not own them, and
        // they outlive it because the widgets are locals of the tests.
        for (int i = 0; i < count && i < 4; ++i)
            w.addImage(true, &layers[i], false, 0, Color(), 0, 1, 1, 0, 0);
    }
    // Calls the listener directly and sends no release, so the widget stays pressed for the
    // drawing that follows. The cast throws if the widget is not a mouse listener.
    void press(Widget& w) {
        MouseEvent e = mouseEvent(&w, MouseEvent::PRESSED, MouseEvent::LEFT, 5, 5);
        dynamic_cast<MouseListener&>(w).mousePressed(e);
    }

    FixedFont font;
    RecordingGraphics g;
    FakeImage layers[4] = {{"l0", 20, 10}, {"l1", 20, 10}, {"l2", 20, 10}, {"l3", 20, 10}};
};

TEST_F(WidgetDrawTest, ButtonLayersAndCaption) {
    // One layer serves both states, so pressing shifts it by 1,1. From two layers on, the second
    // replaces the first when pressed and is not shifted. A third layer stands in for the caption
    // text, and a fourth for the pressed caption.
    struct Case {
        int layerCount;
        bool pressed;
        std::vector<std::string> images;  // image and text calls
    } cases[] = {
        {1, false, {"image l0 0,0 -> 0,0 20x10", "text OK at 0,0"}},
        {1, true, {"image l0 0,0 -> 1,1 20x10", "text OK at 1,1"}},
        {2, true, {"image l1 0,0 -> 0,0 20x10", "text OK at 1,1"}},
        {3, false, {"image l0 0,0 -> 0,0 20x10", "image l2 0,0 -> 0,0 20x10"}},
        {3, true, {"image l1 0,0 -> 0,0 20x10", "image l2 0,0 -> 0,0 20x10"}},
        {4, true, {"image l1 0,0 -> 0,0 20x10", "image l3 0,0 -> 0,0 20x10"}},
    };
    for (const Case& c : cases) {
        Button b("OK");
        b.setSize(60, 30);
        giveLayers(b, c.layerCount);
        if (c.pressed) press(b);
        g.reset();
        b.draw(&g);
        // Images are listed before texts whatever the order of the calls, so the comparison does
        // not check whether the caption is drawn over the image.
        std::vector<std::string> drawn = g.texts("image");
        for (const std::string& t : g.texts("text")) drawn.push_back(t);
        EXPECT_EQ(drawn, c.images) << c.layerCount << (c.pressed ? " pressed" : "");
    }
}

TEST_F(WidgetDrawTest, ButtonClassicLookAndCaptionPlacement) {
    Button b("OK");
    // Two characters of 10 plus 4 on each side make 28; the height is 16 + 4 + 4 = 24.
    EXPECT_EQ(b.getWidth(), 28) << "caption plus the spacing on both sides";
    EXPECT_EQ(b.getHeight(), 24);
    b.setSize(61, 20);
    b.setAdjustAlignment(true);
    // Whole-number halves of the free space: (61 - 20) / 2 = 20 and (20 - 16) / 2 = 2.
    EXPECT_EQ(b.getAlign().x, 20);
    EXPECT_EQ(b.getAlign().y, 2);
    b.setSize(21, 17);
    EXPECT_EQ(b.getAlign().x, 0) << "a slack of 1 is not centred";
    EXPECT_EQ(b.getAlign().y, 0);
    b.setSize(40, 30);
    g.reset();
    b.draw(&g);
    // Face, then highlight over the top and left, shadow over the right and bottom.
    std::vector<std::string> colors = g.texts("color");
    // Keeps the face, the two edge colours and the caption colour; later colour calls are not
    // compared.
    colors.resize(4);
    // The highlight is the face plus 48 in each channel and the shadow the face minus 48: 128
    // gives 176 and 80.
    EXPECT_THAT(colors, ElementsAre("color 128,128,144,255", "color 176,176,192,255", "color 80,80,96,255",
                                    "color 0,0,0,255"));
    EXPECT_THAT(g.texts("fill"), ElementsAre("fill 0,0,40,30"));
    EXPECT_THAT(g.texts("line"),
                ElementsAre("line 0,0 40,0", "line 0,0 0,30", "line 40,0 40,30", "line 0,30 40,30"));
    // Centred in 40 x 30: (40 - 20) / 2 = 10 and (30 - 16) / 2 = 7. The pressed look below moves
    // it by one pixel each way.
    EXPECT_THAT(g.texts("text"), ElementsAre("text OK at 10,7"));

    press(b);
    g.reset();
    b.draw(&g);
    colors = g.texts("color");
    colors.resize(4);
    // The pressed face is the old shadow colour, and the edges are again 48 away from it, now with
    // the dark one first: 80 - 48 = 32, then 80 + 48 = 128.
    EXPECT_THAT(colors, ElementsAre("color 80,80,96,255", "color 32,32,48,255", "color 128,128,144,255",
                                    "color 0,0,0,255"))
        << "sunk: darker face, shadow over the top and left";
    EXPECT_THAT(g.texts("text"), ElementsAre("text OK at 11,8"));
}

TEST_F(WidgetDrawTest, LabelBackgroundLayersAndCaptionY) {
    Label l("text");
    EXPECT_EQ(l.getWidth(), 40);
    EXPECT_EQ(l.getHeight(), 16);
    l.setSize(100, 40);
    l.setCaptionWithY(3);
    // The value is an offset from the centred place: (40 - 16) / 2 = 12, plus 3.
    EXPECT_EQ(l.getAlign().y, 15);
    giveLayers(l, 3);
    g.reset();
    l.draw(&g);
    EXPECT_THAT(g.texts("image"), ElementsAre("image l1 0,0 -> 0,0 20x10", "image l2 0,0 -> 0,0 20x10"))
        << "not opaque: no background, but the later layers";
    EXPECT_THAT(g.texts("fill"), IsEmpty());
    EXPECT_THAT(g.texts("text"), ElementsAre("text text at 0,15"));
    l.setOpaque(true);
    g.reset();
    l.draw(&g);
    // Opacity decides about layer 0 alone: it now comes first, below the other layers.
    EXPECT_EQ(g.texts("image").front(), "image l0 0,0 -> 0,0 20x10");
}

TEST_F(WidgetDrawTest, CheckBoxBoxMarkAndDefaultCaptionPlace) {
    CheckBox c("go");
    // A box of 16, a gap of 8 and two characters of 10.
    EXPECT_EQ(c.getWidth(), 16 + 8 + 20);
    EXPECT_EQ(c.getHeight(), 16);
    c.setSize(60, 20);
    c.setSelected(true);
    g.reset();
    c.draw(&g);
    EXPECT_THAT(g.texts("line"), testing::Contains("line 3,5 3,16")) << "the check mark";
    // At a height of 20 the box is inset by 2 on each side, which leaves 16 x 16.
    EXPECT_THAT(g.texts("fill"), ElementsAre("fill 2,2,16,16"));
    EXPECT_THAT(g.texts("text"), ElementsAre("text go at 30,0"));
    EXPECT_EQ(c.getAlign().x, 30) << "the default place is kept";

    giveLayers(c, 4);
    // Layers 0 and 1 are the box without and with the mark; layers 2 and 3 follow the same choice
    // at the caption's place, x = 30. With layers, the line-drawn mark disappears.
    g.reset();
    c.draw(&g);
    EXPECT_THAT(g.texts("image"), ElementsAre("image l1 0,0 -> 0,0 20x10", "image l3 0,0 -> 30,0 20x10"));
    c.setSelected(false);
    g.reset();
    c.draw(&g);
    EXPECT_THAT(g.texts("image"), ElementsAre("image l0 0,0 -> 0,0 20x10", "image l2 0,0 -> 30,0 20x10"));
    EXPECT_THAT(g.texts("line"), IsEmpty());
}

TEST_F(WidgetDrawTest, RadioButtonDiamondAndDot) {
    RadioButton r("opt", "");
    r.setSize(60, 16);
    g.reset();
    r.draw(&g);
    // h = 12, m = 6: the diamond's rows, then its four edges.
    const std::vector<std::string> lines = g.texts("line");
    // Six rows widen down to the middle, five narrow again, and four edges close the shape, so the
    // first edge has index 11.
    ASSERT_EQ(lines.size(), 6u + 5u + 4u);
    EXPECT_EQ(lines[0], "line 6,1 6,1");
    EXPECT_EQ(lines[5], "line 1,6 11,6");
    EXPECT_EQ(lines[11], "line 6,0 0,6");
    r.setSelected(true);
    g.reset();
    r.draw(&g);
    // The selected button draws the dot's six rows and none of the diamond's fifteen lines. The
    // two halves both end on row 6, so that row appears twice.
    EXPECT_THAT(g.texts("line"), ElementsAre("line 6,4 6,4", "line 5,5 7,5", "line 4,6 8,6", "line 6,8 6,8",
                                             "line 5,7 7,7", "line 4,6 8,6"));
    EXPECT_EQ(g.texts("color").back(), "color 195,217,255,255") << "the caption in the selection colour";
}

// The registry, group by group.
class RadioGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            // Held by pointer so a test can destroy one button early. The registry is shared by
            // all radio buttons, so each test starts with new ones and lets the old ones drop out.
            buttons[i] = std::make_unique<RadioButton>();
            buttons[i]->setId(std::string(1, char('A' + i)));
            buttons[i]->setGroup("g");
        }
        // A selected button in a second group, there to show whether a change in g spills over.
        other.setId("O");
        other.setGroup("h");
        other.setSelected(true);
    }
    // The registry's view of a group, in the order it keeps. Tests compare it with flags(), the
    // buttons' own view, because the two are stored apart and must agree.
    std::vector<std::string> selected(const std::string& group = "g") const {
        std::vector<std::string> ids;
        for (RadioButton* b : RadioButton::selectedOf(group)) ids.push_back(b->getId());
        return ids;
    }
    std::vector<std::string> flags() const {
        std::vector<std::string> ids;
        for (const auto& b : buttons) {
            // A button may have been destroyed by the test, hence the null check; b(i) has none
            // and needs a living button.
            if (b && b->isSelected()) ids.push_back(b->getId());
        }
        return ids;
    }
    RadioButton& b(int i) { return *buttons[i]; }

    std::unique_ptr<RadioButton> buttons[3];
    RadioButton other;
};

TEST_F(RadioGroupTest, OneSelectedAtATimeByDefault) {
    EXPECT_THAT(selected(), IsEmpty());
    EXPECT_EQ(RadioButton::getSelectedOfGroup("g"), nullptr);
    b(0).setSelected(true);
    b(1).setSelected(true);
    EXPECT_THAT(flags(), ElementsAre("B"));
    EXPECT_THAT(selected(), ElementsAre("B"));
    EXPECT_EQ(RadioButton::getSelectedOfGroup("g"), &b(1));
    // Deselecting the only selected button is allowed and leaves the group with none.
    b(1).setSelected(false);
    EXPECT_THAT(selected(), IsEmpty());
    EXPECT_THAT(selected("h"), ElementsAre("O")) << "other groups are never touched";
    EXPECT_TRUE(other.isSelected());
}

TEST_F(RadioGroupTest, MaximumTwoKeepsTheNewest) {
    for (int i = 0; i < 3; ++i) b(i).setGroupInfo({"g", 2});
    b(0).setSelected(true);
    b(1).setSelected(true);
    EXPECT_THAT(flags(), ElementsAre("A", "B"));
    // With two already selected, the third pushes out the one selected longest ago, A.
    b(2).setSelected(true);
    EXPECT_THAT(flags(), ElementsAre("B", "C"));
    EXPECT_THAT(selected(), ElementsAre("B", "C"));
    b(2).setGroupMaxSelection(3);
    EXPECT_THAT(flags(), IsEmpty()) << "a new maximum deselects the whole group";
    EXPECT_THAT(selected(), IsEmpty());
    // The maximum belongs to the group: it was set through C and is read back through A.
    EXPECT_EQ(b(0).getGroupInfo().maxSelection, 3u);
    EXPECT_TRUE(other.isSelected());
    b(0).setGroupMaxSelection(0);
    EXPECT_EQ(b(1).getGroupInfo().maxSelection, 1u) << "0 counts as 1";
}

TEST_F(RadioGroupTest, LeavingAndMovingGroups) {
    b(0).setSelected(true);
    // An empty name takes the button out of the registry but leaves its own fields as they were,
    // so here the flag and the registry differ on purpose.
    b(0).setGroup("");
    EXPECT_TRUE(b(0).isSelected()) << "the flag stays";
    EXPECT_EQ(b(0).getGroup(), "g") << "and the stored name";
    EXPECT_THAT(selected(), IsEmpty());
    EXPECT_EQ(RadioButton::membersOf("g").size(), 2u);

    // A selected button moved into a group takes its selection along under that group's rule.
    b(1).setSelected(true);
    // B arrives selected in a group that allows one, so it counts as the newest selection and O
    // loses its own.
    b(1).setGroup("h");
    EXPECT_THAT(selected(), IsEmpty());
    EXPECT_EQ(RadioButton::getSelectedOfGroup("h"), &b(1));
    EXPECT_FALSE(other.isSelected()) << "the group keeps its maximum of one";
    EXPECT_EQ(RadioButton::membersOf("h").size(), 2u);

    // O is still a member but was deselected when B arrived, and it does not get its selection
    // back, so the group has none.
    buttons[1].reset();
    EXPECT_EQ(RadioButton::getSelectedOfGroup("h"), nullptr) << "a destroyed button leaves the registry";
    EXPECT_EQ(RadioButton::membersOf("h").size(), 1u);
}

}  // namespace
}  // namespace gui
