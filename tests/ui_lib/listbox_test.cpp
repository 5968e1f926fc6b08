/*
 * Drives a list box and its string model through their public calls and compares selection,
 * geometry, listener events and recorded drawing with exact expected values. The model is tested
 * alone first; the later tests share a fixture that puts one list box over one model into a GUI
 * harness. Rows go in through the list or the model, a logic pass lays them out, and then either
 * the list is queried directly or a draw fills a text log of graphics calls. Input tests send keys
 * and pointer events through the harness and count what the listener probes recorded. Order
 * matters throughout: layout before measuring, and probe or log resets before counting.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/guitext.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/scrollarea.h"
#include "support/gui/fake_image.h"
#include "support/gui/fixed_font.h"
#include "support/gui/gui_harness.h"
#include "support/gui/probe_listener.h"
#include "support/gui/test_clock.h"

namespace gui {
namespace {

using test::FakeImage;
using test::ProbeListener;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> texts(const MyListModel& model) {
    return model.getElements();
}

// Each row gives exactly one entry, even a row without any lines, so positions in the result match
// row indices. For a wrapped row only its first line is compared.
std::vector<std::string> firstLines(const ListBox& list) {
    std::vector<std::string> out;
    for (int r = 0; r < list.getListModel()->getNumberOfElements(); ++r) {
        const auto plain = list.plainLinesOf(r);
        out.push_back(plain.empty() ? "<none>" : plain.front());
    }
    return out;
}

// Adds the bool of each comparison, so only entries whose whole name equals what are counted,
// never prefixes.
int count(const ProbeListener& probe, const std::string& what) {
    int n = 0;
    for (const auto& e : probe.entries()) n += e.what == what;
    return n;
}

// The longest element is followed through each kind of change: a tie keeps the earlier string, a
// replacement can take over, and removing the holder forces a new search. With three rows, indices
// -1, 3 and 5 are out of range: reads give an empty string, while writes and removals leave the
// rows as they are.
TEST(ListModelTest, LongestElementAndRangeRules) {
    MyListModel model;
    model.addElement("ab");
    model.addElement("abcd");
    model.addElement("wxyz");  // as long, not longer: the first one stays
    EXPECT_EQ(model.getLongestElement(), "abcd");
    EXPECT_EQ(model.getNumberOfElements(), 3);
    EXPECT_EQ(model.getCount(), 3);
    EXPECT_EQ(model.getElementAt(3), "");
    EXPECT_EQ(model.getElementAt(-1), "");
    model.setElementAt("toolong", 5);
    model.setElementAt("a much longer one", 0);
    EXPECT_EQ(model.getLongestElement(), "a much longer one");
    model.removeElementAt(-1);
    model.removeElementAt(3);
    EXPECT_EQ(texts(model), (std::vector<std::string>{"a much longer one", "abcd", "wxyz"}));
    model.removeElementAt(0);
    EXPECT_EQ(model.getLongestElement(), "abcd") << "found again among the rest";
    model.clear();
    EXPECT_EQ(model.getNumberOfElements(), 0);
    EXPECT_EQ(model.getLongestElement(), "abcd") << "clear keeps the longest";
}

// A list box of 10-pixel characters, 16 high, with rows 16 high, inside an 800 x 600 GUI.
class ListBoxTest : public ::testing::Test, public test::GuiHarness {
protected:
    // Font, row height and width fix the arithmetic used in the tests: row r starts at list y = r
    // * 16 as long as rows are single-line and have no gaps. The list sits at 10,10, so pointer
    // coordinates need 10 added to list coordinates.
    ListBoxTest() {
        Widget::setGlobalFont(&font);
        GuiText::resetTables();
        list.setId("list");
        list.setRowHeight(16);
        list.setPosition(10, 10);
        list.setWidth(100);
        list.addSelectionListener(&probe);
        list.addActionListener(&probe);
        top.add(&list);
    }
    // The list and the font are members and die before the harness base does, so the list must
    // leave the widget tree, and the global font pointer must be cleared, while both still exist.
    ~ListBoxTest() override {
        top.remove(&list);
        Widget::setGlobalFont(nullptr);
    }
    // Runs logic once after the whole batch, not per row. Tests that check the state after a
    // particular row therefore add it in a call of its own.
    void addRows(std::initializer_list<const char*> rows) {
        for (const char* r : rows) list.addElement(r);
        list.logic();
    }

    test::TestClock clock{5000};
    test::FixedFont font;
    MyListModel model;
    // Takes the address of model, so model has to be declared first; that also makes it outlive
    // the list.
    ListBox list{&model, false};
    ProbeListener probe;
};

TEST_F(ListBoxTest, SelectionClampsAndAlwaysTellsTheListeners) {
    addRows({"one", "two", "three"});
    struct Case {
        int index;
        int selected;
    };
    // With three rows, 5 is cut to the last index 2 and -3 becomes -1, which means no selection.
    // The repeated 2 shows that selecting the current row again still sends one event.
    for (const Case c : {Case{5, 2}, Case{1, 1}, Case{-3, -1}, Case{2, 2}, Case{2, 2}}) {
        probe.clear();
        list.setSelected(c.index);
        EXPECT_EQ(list.getSelected(), c.selected) << c.index;
        EXPECT_EQ(count(probe, "valueChanged"), 1) << c.index;
    }
    ListBox empty;
    empty.setSelected(0);
    EXPECT_EQ(empty.getSelected(), -1) << "no model";
}

TEST_F(ListBoxTest, KeysMoveTheSelectionWithinTheRows) {
    addRows({"one", "two", "three"});
    list.requestFocus();
    list.setSelected(0);
    probe.clear();
    key(GameInput::kKeyCode, 3);  // up
    EXPECT_EQ(list.getSelected(), 0);
    EXPECT_EQ(count(probe, "valueChanged"), 2) << "up on row 0 selects -1 and then row 0";
    key(GameInput::kKeyCode, 1014 - 5);  // end
    EXPECT_EQ(list.getSelected(), 2);
    key(GameInput::kKeyCode, 4);  // down
    EXPECT_EQ(list.getSelected(), 2);
    key(GameInput::kKeyCode, 1011 - 5);  // home
    EXPECT_EQ(list.getSelected(), 0);
    probe.clear();
    key(GameInput::kKeyCode, 10);  // enter: consumed, nothing more
    EXPECT_THAT(probe.log(), IsEmpty());
    // The point 20,20 lies inside the list, and one wheel step moves the selection by one row. The
    // second step up below starts on row 0 and must stay there.
    pointer(GameInput::kWheelDown, 20, 20);
    EXPECT_EQ(list.getSelected(), 1);
    pointer(GameInput::kWheelUp, 20, 20);
    pointer(GameInput::kWheelUp, 20, 20);
    EXPECT_EQ(list.getSelected(), 0);
}

TEST_F(ListBoxTest, ATouchSelectsTheRowUnderItAndTheReleaseActs) {
    addRows({"one", "two", "three"});
    ProbeListener touches;
    list.addMouseEventListener(&touches);
    // List y is 50 - 10 = 40, and 40 / 16 gives row 2.
    press(10 + 5, 10 + 40);
    EXPECT_EQ(list.getSelected(), 2);
    EXPECT_THAT(touches.log(), IsEmpty()) << "a press that selects a row is not a touch event";
    release(10 + 5, 10 + 40);
    EXPECT_EQ(count(probe, "action"), 1);
    EXPECT_EQ(count(touches, "touch"), 1);
    move(10 + 5, 10 + 5);  // touch presses reach the listeners only with the pointer inside
    // List y 5 is over row 0, so a selection still at 2 proves that this button does not select.
    pointer(GameInput::kRightPressed, 10 + 5, 10 + 5);  // not the left button: a touch press
    EXPECT_EQ(list.getSelected(), 2);
    EXPECT_EQ(count(touches, "touch"), 2);
    pointer(GameInput::kRightReleased, 10 + 5, 10 + 5);
}

// The user value is the height of the newest row beyond a single 16-pixel line. Three lines give
// 48 - 16 = 32, two lines give 16, and a one-line row sets it back to 0, whatever the rows before
// it hold.
TEST_F(ListBoxTest, WrappedRowsAndTheNewestRowsExtraHeight) {
    list.setWidth(101);  // text x 1, rows wrap at 100 pixels: ten characters
    list.setAutoNewLine(true);
    list.adjustSize();
    addRows({"short"});
    EXPECT_EQ(list.getUserValue(), 0);
    addRows({"abcdefghijklmnopqrstuvwxy"});  // 25 characters: 9, 9 and 7
    EXPECT_THAT(list.plainLinesOf(1), ElementsAre("abcdefghi", "jklmnopqr", "stuvwxy"));
    EXPECT_EQ(list.getUserValue(), 32);
    EXPECT_EQ(list.getHeight(), 16 + 48);
    addRows({"a\nb"});
    EXPECT_THAT(list.plainLinesOf(2), ElementsAre("a", "b"));
    EXPECT_EQ(list.getUserValue(), 16);
    addRows({"last"});
    EXPECT_EQ(list.getUserValue(), 0);
}

// Both limit modes are tested with a limit of 3. Dropping the oldest has to shift the images along
// with the texts: after five rows, row 0 holds the third image. In the clearing mode three rows
// still fit, and the fourth empties the list without staying in it itself.
TEST_F(ListBoxTest, LimitsDropTheOldestOrEmptyTheList) {
    FakeImage images[5] = {{"i0", 8, 8}, {"i1", 8, 8}, {"i2", 8, 8}, {"i3", 8, 8}, {"i4", 8, 8}};
    list.setMaxElements(ListBox::MAX_DROP_OLDEST, 3);
    for (int i = 0; i < 5; ++i) list.addElementWithImage("row" + std::to_string(i), &images[i]);
    list.logic();
    EXPECT_THAT(firstLines(list), ElementsAre("row2", "row3", "row4"));
    EXPECT_EQ(list.rowImage(0), &images[2]);
    EXPECT_EQ(list.rowImage(2), &images[4]);
    EXPECT_EQ(list.rowImage(3), nullptr);

    list.clearElements();
    list.setMaxElements(ListBox::MAX_CLEAR_WHEN_FULL, 3);
    addRows({"a", "b", "c"});
    EXPECT_EQ(model.getNumberOfElements(), 3);
    addRows({"d"});
    EXPECT_EQ(model.getNumberOfElements(), 0);
    list.logic();
    EXPECT_EQ(list.getHeight(), 0) << "an empty list box is 0 high";
}

TEST_F(ListBoxTest, RemovalOutsideTheRowsChangesNothing) {
    FakeImage a("a", 8, 8);
    FakeImage c("c", 8, 8);
    list.addElementWithImage("first", &a);
    list.addElement("second");
    list.addElementWithImage("third", &c);
    list.setSelected(2);
    // Just below the range, just past the end of three rows, and far below. Texts, selection and
    // images are checked separately, since a bad index could disturb one and spare the others.
    for (int bad : {-1, 3, -100}) {
        list.removeElementAt(bad);
        EXPECT_THAT(firstLines(list), ElementsAre("first", "second", "third")) << bad;
        EXPECT_EQ(list.getSelected(), 2) << bad;
        EXPECT_EQ(list.rowImage(0), &a) << bad;
    }
    // The removed row has no image and lies before the selected one, so index 2 must become 1 and
    // the last image must move with its text.
    list.removeElementAt(1);
    EXPECT_THAT(firstLines(list), ElementsAre("first", "third"));
    EXPECT_EQ(list.rowImage(1), &c) << "later rows move up with their images";
    EXPECT_EQ(list.getSelected(), 1) << "the selected last row follows the removal";
    list.removeElementAt(0);
    EXPECT_EQ(list.rowImage(0), &c);
}

TEST_F(ListBoxTest, ASharedRowImageOutlivesItsCacheEntry) {
    auto shared = std::make_shared<FakeImage>("shared", 12, 12);
    // The row receives a plain pointer. After the reset below, the test holds no reference, so the
    // draw can use the image only if the row took its own share.
    list.addElementWithImage("with image", shared.get());
    shared.reset();  // the cache lets it go: the row still holds it
    list.logic();
    gui.draw();  // ASan: no use after free
    EXPECT_EQ(graphics.texts("image shared").size(), 1u);
}

TEST_F(ListBoxTest, WidthFitsTheLongestLineAndTheRowImage) {
    ListBox plain(&model, false);
    model.addElement("abc");
    model.addElement("abcdefg");
    plain.setWidth(10);
    // Seven characters of 10 pixels plus the text offset of 1 make 71. The second call, starting
    // from 500, shows that fitting only widens.
    plain.adjustSize();
    EXPECT_EQ(plain.getWidth(), 70 + 1);
    plain.setWidth(500);
    plain.adjustSize();
    EXPECT_EQ(plain.getWidth(), 500) << "never narrower";

    MyListModel other;
    ListBox pictured(&other, false);
    FakeImage icon("icon", 12, 9);
    pictured.setCellHeight(20);
    pictured.addElementWithImage("abcd", &icon);
    // Starts almost at zero because fitting never narrows; a larger width could hide the computed
    // one.
    pictured.setWidth(1);
    pictured.adjustSize();
    // Font 16 high below the 20 cell: e = 20 - 9 = 11, made even: 10.
    EXPECT_EQ(pictured.getWidth(), 40 + 10 + 12 + 6);
    EXPECT_EQ(pictured.getTextX(), 20) << "images shorter than the cell keep the cell's room";
}

TEST_F(ListBoxTest, DrawingHighlightsStripesAndSeparators) {
    list.setWidth(100);
    addRows({"r0", "r1", "r2"});
    list.setSelected(1);
    gui.draw();
    // Classic separators are gaps of the configured spacing (0): rows touch.
    EXPECT_THAT(graphics.texts("text"), ElementsAre("text r0 at 1,0", "text r1 at 1,16", "text r2 at 1,32"));
    auto calls = graphics.texts();
    // Tells whether text is logged at or after the first occurrence of mark, which is how drawing
    // order is tested. It captures calls by reference, so refilling that vector after the second
    // draw is enough to reuse it.
    auto after = [&](const std::string& mark, const std::string& text) {
        auto from = std::find(calls.begin(), calls.end(), mark);
        return from != calls.end() && std::find(from, calls.end(), text) != calls.end();
    };
    EXPECT_TRUE(after("text r1 at 1,16", "fill 0,16,100,16")) << "the selected row, over its text";
    // Row 1 is both odd and selected, yet gets a single fill: a list that can take focus does not
    // add a stripe beneath the highlight.
    EXPECT_EQ(graphics.texts("fill 0,16,100,16").size(), 1u);

    // A display list stripes its odd rows; an image separator of 4 rows makes every gap 4.
    list.setFocusable(false);
    FakeImage separator("sep", 30, 4);
    list.addImage(true, &separator, false, 0, Color(), 0, 1, 1, 0, 0);
    list.adjustSize();  // the spacing follows the separator image at the next layout or draw
    list.logic();
    // Three rows have two gaps between them: 48 + 8 = 56. The gap after the last row does not
    // count towards the height.
    EXPECT_EQ(list.getHeight(), 3 * 16 + 2 * 4);
    graphics.reset();
    gui.draw();
    calls = graphics.texts();
    EXPECT_THAT(graphics.texts("text"), ElementsAre("text r0 at 1,0", "text r1 at 1,20", "text r2 at 1,40"));
    EXPECT_TRUE(after("text r1 at 1,20", "fill 0,20,100,16")) << "odd row striped";
    // Each separator: two ends and a 10-wide middle eight times over 100 pixels; the last row's gap lies
    // below the list and is clipped away.
    EXPECT_EQ(graphics.texts("image sep").size(), 2u * 10u);
    // The 30-pixel image is cut into thirds. Its right end, from source x 20, must land on the
    // last 10 pixels of the 100-wide gap under row 0.
    EXPECT_TRUE(after("push 0,16,100,4", "image sep 20,0 -> 90,0 10x4"));
    // The separator is local to this test while the list lives on in the fixture, so the list has
    // to let go of it first.
    list.clearImages(false);
}

TEST_F(ListBoxTest, OnlyTheRowsInTheClipAreaAreDrawn) {
    // The list is about to become the scroll area's content, so it first leaves its place directly
    // under top.
    top.remove(&list);
    ScrollArea area(&list, false);
    area.setDimension(Rectangle(0, 0, 200, 100));
    top.add(&area);
    list.setWidth(180);
    for (int i = 0; i < 100; ++i) list.addElement("row" + std::to_string(i));
    // Lays out 100 rows, 1600 pixels in all, before scrolling, so that the offset 648 lies within
    // the content.
    list.logic();
    area.setVerticalScrollAmount(16 * 40 + 8);  // row 40 half out at the top
    area.logic();
    gui.draw();
    const auto drawn = graphics.texts("text");
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), "text row40 at 1,640");
    // Rows 40 and 41 to 46 reach the 100-pixel view; two more follow.
    EXPECT_EQ(drawn.size(), 9u);
    EXPECT_EQ(drawn.back(), "text row48 at 1,768");

    // Selecting a row brings it into view: below the view it becomes the last row shown, above it the
    // first.
    list.setSelected(90);
    area.logic();
    EXPECT_EQ(area.getVerticalScrollAmount(), 91 * 16 - 100);
    list.setSelected(3);
    area.logic();
    EXPECT_EQ(area.getVerticalScrollAmount(), 3 * 16);
    // Undoes the nesting before the local area is destroyed, and puts the list back under top,
    // where the fixture's destructor expects to remove it.
    top.remove(&area);
    area.setContent(nullptr, false);
    top.add(&list);
}

}  // namespace
}  // namespace gui
