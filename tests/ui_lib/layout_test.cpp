// Layout files built into widget trees: a window of every widget type from a test-built archive, the
// loose-file override, the value forms of the properties, and the builder's rules per type.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine_util/PlatformServices.h"
#include "gui/uiimagefont.h"
#include "gui/uilayoutloader.h"
#include "gui/widgets/adjustingcontainer.h"
#include "gui/widgets/button.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/dropdown.h"
#include "gui/widgets/label.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/radiobutton.h"
#include "gui/widgets/scrollarea.h"
#include "gui/widgets/tabbedarea.h"
#include "gui/widgets/textbox.h"
#include "gui/widgets/textfield.h"
#include "log/LogCapture.h"
#include "res/ResWriters.h"
#include "support/gui/layout_fixture.h"

namespace gui {
namespace {

using ::testing::ElementsAre;

// Five colour entries (foreground, background, base, frame, selection).
std::string colorGroup(const char* tag, const std::vector<std::string>& rgb) {
    std::string s = std::string("<") + tag + ">";
    // The order of the entries decides which colour each one sets, and the tag name passed in is
    // only the wrapper. Alpha is 255 throughout, so the sets differ in their rgb values.
    for (const std::string& c : rgb) s += "<c rgb=\"" + c + "\" a=\"255\"/>";
    return s + "</" + tag + ">";
}

// Goes into every tabs element below, because a tabs element without a colour group makes the
// whole load fail.
const std::string kTabColors = colorGroup("tc", {"010101", "020202", "030303", "040404", "050505"});

// A window holding one widget of every type the builder knows, each with the properties its type uses.
const std::string kWindow = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- every widget type -->
<layout>
 <widget type="Container" caption="">
  <actionid>panel</actionid>
  <visible>true</visible>
  <opaque>true</opaque>
  <dimension><x>10</x><y>20</y><w>400</w><h>300</h><frame>2</frame><radius>3</radius></dimension>
  <colors><c rgb="FF0000" a="255"/><c rgb="0x00FF00" a="128"/><c rgb="0000FF" a="255"/><c rgb="112233" a="255"/><c rgb="445566" a="1"/></colors>
  <drawImage on="true"><l>8</l><t>8</t><cw>16</cw><ch>16</ch></drawImage>
  <Images><img name="panel.png"><x>1</x><y>2</y><flip>1</flip><c rgb="FFFFFF" a="200"/><sx>1.5</sx><sy>0.5</sy><angle>90</angle></img>
   <img name="missing.png"/></Images>
  <font size="270" rowheight="20"><effect v="1" dx="2" dy="-1.5" argb="FF000000"/></font>
  <widgets>
   <widget type="Button" caption="OK"><actionid>ok</actionid><visible>true</visible><focusable>true</focusable>
    <alignment h="3" v="4"/><dimension><x>1</x><y>2</y><w>60</w><h>20</h><f>0</f><r>0</r></dimension></widget>
   <widget type="Label" caption="Name"><actionid>name</actionid><adjustalignment>true</adjustalignment></widget>
   <widget type="CheckBox" caption="Sound"><actionid>sound</actionid><selected>true</selected></widget>
   <widget type="RadioButton" caption="A"><actionid>radio</actionid><group max="2">g1</group></widget>
   <widget type="DropDown"><actionid>drop</actionid><lists sel="1"><r>one</r><r>two</r></lists>
    <dimension><x>10</x><y>20</y><w>100</w><h>200</h><f>0</f><r>0</r></dimension></widget>
   <widget type="ListBox"><actionid>list</actionid><focusable>true</focusable><rowheight>22</rowheight>
    <globalSpace>3</globalSpace><alignment h="5" v="90"/><lists sel="1"><r>a</r><r>b</r><r>c</r></lists></widget>
   <widget type="TextBox"><actionid>box</actionid><text>line one</text><focusable>false</focusable>
    <dimension><x>0</x><y>0</y><w>150</w><h>40</h><f>0</f><r>0</r></dimension></widget>
   <widget type="TextField"><actionid>field</actionid><text>hello</text><focusable>true</focusable></widget>
   <widget type="AdjustContainer"><actionid>grid</actionid><columns>3</columns>
    <padding><l>4</l><r>6</r><t>5</t><b>7</b><h>2</h><v>3</v></padding>
    <widgets>
     <widget type="Label" caption="1"><dimension><x>0</x><y>0</y><w>20</w><h>10</h><f>0</f><r>0</r></dimension></widget>
     <widget type="Label" caption="2"><dimension><x>0</x><y>0</y><w>20</w><h>10</h><f>0</f><r>0</r></dimension></widget>
     <widget type="Label" caption="3"><dimension><x>0</x><y>0</y><w>20</w><h>10</h><f>0</f><r>0</r></dimension></widget>
     <widget type="Label" caption="4"><dimension><x>0</x><y>0</y><w>20</w><h>10</h><f>0</f><r>0</r></dimension></widget>
     <widget type="Label" caption="5"><actionid>cell5</actionid><dimension><x>0</x><y>0</y><w>20</w><h>10</h><f>0</f><r>0</r></dimension></widget>
    </widgets></widget>
   <widget type="ScrollArea"><srollbarwidth>9</srollbarwidth><v_policy>show_never</v_policy><h_policy>show_auto</h_policy>
    <content type="Container"><actionid>scrolled</actionid>
     <widgets><widget type="Label" caption="inside"><actionid>inside</actionid></widget></widgets></content></widget>
   <widget type="TabBedArea"><actionid>tabs</actionid><maxtabheight>24</maxtabheight><selectedTab>1</selectedTab>
    <tabs caption="First" width="60" index="0">)" + kTabColors + R"(<widget type="Label" caption="p1"><actionid>page1</actionid></widget></tabs>
    <tabs caption="Second" width="70" index="1">)" + kTabColors + R"(<widget type="Button" caption="p2"><actionid>page2</actionid></widget></tabs>
   </widget>
  </widgets>
 </widget>
</layout>
)";

// Joins the test base with the shared fixture, which brings the window, the archive writer and the
// find helpers. GoogleTest builds a new fixture for each test, but the loader instance, the radio
// groups and the widget count are shared by the whole process.
class LayoutTest : public ::testing::Test, public test::LayoutFixture {};

TEST_F(LayoutTest, AnArchiveWindowHoldsEveryWidgetTypeWithItsClassAndType) {
    ASSERT_TRUE(writeArchive({{"ui/window.xml", kWindow}}));
    // The result 1 says that the file was loaded and is not a widget count: a later test loads
    // three top-level widgets and gets 1 as well.
    ASSERT_EQ(UiLayoutLoader::getInstance()->loadLayout(&window, "ui/window.xml", 5, 7), 1);
    ASSERT_EQ(window.getChildren().size(), 1u);
    Container* panel = findAs<Container>("panel");
    ASSERT_NE(panel, nullptr);
    // Counts the direct children. The grid cells, the scrolled container and the tab pages belong
    // to their own parents and are not among the 11.
    EXPECT_EQ(panel->getChildren().size(), 11u);

    struct Case {
        const char* id;
        const char* type;
        std::function<bool(Widget*)> isClass;
    };
    // Turns a typed null pointer into a class check. The pointer is not dereferenced; it just
    // carries the type into the generic lambda, which returns a predicate that casts to that type.
    auto is = [](auto* probe) {
        using T = std::remove_pointer_t<decltype(probe)>;
        return [](Widget* w) { return dynamic_cast<T*>(w) != nullptr; };
    };
    const Case cases[] = {
        {"panel", "Container", is((Container*)nullptr)},
        {"ok", "Button", is((Button*)nullptr)},
        {"name", "Label", is((Label*)nullptr)},
        {"sound", "CheckBox", is((CheckBox*)nullptr)},
        {"radio", "RadioButton", is((RadioButton*)nullptr)},
        {"drop", "DropDown", is((DropDown*)nullptr)},
        {"list", "ListBox", is((ListBox*)nullptr)},
        {"box", "TextBox", is((TextBox*)nullptr)},
        {"field", "TextField", is((TextField*)nullptr)},
        {"grid", "AdjustContainer", is((AdjustContainer*)nullptr)},
        {"scrolled", "Container", is((Container*)nullptr)},
        {"tabs", "TabBedArea", is((TabbedArea*)nullptr)},
    };
    for (const Case& c : cases) {
        Widget* w = find(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        // The cast also accepts a derived class, so the type name is compared as well. The two can
        // differ in spelling: the type TabBedArea is built by the class TabbedArea.
        EXPECT_TRUE(c.isClass(w)) << c.id;
        EXPECT_EQ(w->getWidgetType(), c.type) << c.id;
        EXPECT_EQ(w->getActionEventId(), c.id);
    }
    // The scroll area has no id to search for, so it is reached as the direct parent of its
    // content.
    EXPECT_EQ(dynamic_cast<ScrollArea*>(find("scrolled")->getParent())->getWidgetType(), "ScrollArea");
}

TEST_F(LayoutTest, CommonPropertiesImagesAndFontsReachTheWidget) {
    ASSERT_TRUE(writeArchive({{"ui/window.xml", kWindow}}));
    ASSERT_EQ(UiLayoutLoader::getInstance()->loadLayout(&window, "ui/window.xml", 5, 7), 1);
    Container* panel = findAs<Container>("panel");
    ASSERT_NE(panel, nullptr);
    // The position is 10 + 5 and 20 + 7, and the size keeps its 400 by 300.
    EXPECT_EQ(panel->getDimension(), Rectangle(15, 27, 400, 300)) << "moved by the load's offset";
    EXPECT_EQ(panel->getFrameSize(), 2u);
    EXPECT_EQ(panel->getCornerRadius(), 3u);
    EXPECT_TRUE(panel->getOwnVisible());
    EXPECT_TRUE(panel->isOpaque());
    // The five entries land in file order, and the 0x in front of the second makes no difference.
    // Each alpha comes from its own attribute, as the 128 and the 1 show.
    EXPECT_EQ(panel->getForegroundColor(), Color(255, 0, 0, 255));
    EXPECT_EQ(panel->getBackgroundColor(), Color(0, 255, 0, 128));
    EXPECT_EQ(panel->getBaseColor(), Color(0, 0, 255, 255));
    EXPECT_EQ(panel->getFrameColor(), Color(0x11, 0x22, 0x33, 255));
    EXPECT_EQ(panel->getSelectionColor(), Color(0x44, 0x55, 0x66, 1));
    // The four children become the left, top, centre width and centre height of the grid, and they
    // count because the on flag is true.
    EXPECT_EQ(panel->getNineGrid(), Rectangle(8, 8, 16, 16));

    // One layer from the archive image; the unknown name adds none.
    ASSERT_EQ(panel->getImages().size(), 1u);
    const Widget::WidgetImage& layer = panel->getImages()[0];
    ASSERT_NE(layer.image, nullptr);
    // The layout gives the bare file name, and the loader puts the image directory in front of it.
    EXPECT_EQ(layer.image->name(), "assets/image/ui_image/panel.png");
    EXPECT_EQ(layer.image->width(), 32);
    EXPECT_EQ(layer.x, 1);
    EXPECT_EQ(layer.y, 2);
    // The children of an image entry are read in the order x, y, flip, colour, horizontal scale,
    // vertical scale and angle.
    EXPECT_EQ(layer.flip, 1);
    EXPECT_EQ(layer.color, Color(255, 255, 255, 200));
    EXPECT_FLOAT_EQ(layer.scaleX, 1.5f);
    EXPECT_FLOAT_EQ(layer.scaleY, 0.5f);
    EXPECT_FLOAT_EQ(layer.angle, 90);
    EXPECT_TRUE(panel->isDrawImageLayers());

    // The font: size 270 keeps its low 8 bits, the effect's eight digits are ARGB.
    auto* font = dynamic_cast<UiImagefont*>(panel->getOwnFont());
    ASSERT_NE(font, nullptr);
    // 270 is 256 + 14, so 14 is what remains in the low 8 bits. The row height is taken as
    // written.
    EXPECT_EQ(font->getSize(), 14);
    EXPECT_EQ(font->getRowHeight(), 20);
    // The attributes of an effect are read in order as kind, two offsets and colour, and every
    // effect element adds one shader.
    EXPECT_THAT(font->getShaders(), ElementsAre(FontShader{1, 2, -1.5f, 0xFF000000u}));
    EXPECT_EQ(find("ok")->getOwnFont(), nullptr) << "without a font element a widget uses the global font";

    // Defaults of a widget that names nothing: invisible, all five colours opaque black.
    Widget* name = find("name");
    EXPECT_FALSE(name->getOwnVisible());
    for (const Color& c : {name->getForegroundColor(), name->getBackgroundColor(), name->getBaseColor(),
                           name->getFrameColor(), name->getSelectionColor()})
        EXPECT_EQ(c, Color(0, 0, 0, 255));
}

TEST_F(LayoutTest, EachTypeTakesItsOwnProperties) {
    // Loaded from text and without an offset, so the positions checked below are the ones written
    // in the layout.
    ASSERT_EQ(loadText(kWindow), 1);

    auto* ok = findAs<Button>("ok");
    EXPECT_EQ(ok->getCaption(), "OK");
    EXPECT_FALSE(ok->getOwnFocusable()) << "only text fields, text boxes and list boxes keep focusable";
    // For a button the h and v of the alignment are a text position. The list box below uses the
    // same two attributes in another way.
    EXPECT_EQ(ok->getAlign().x, 3);
    EXPECT_EQ(ok->getAlign().y, 4);
    EXPECT_TRUE(findAs<Label>("name")->getAdjustAlignment());
    EXPECT_TRUE(findAs<CheckBox>("sound")->isSelected());
    auto* radio = findAs<RadioButton>("radio");
    EXPECT_EQ(radio->getGroup(), "g1");
    // The limit comes from the max attribute of the group element, while the element's text names
    // the group.
    EXPECT_EQ(radio->getGroupInfo().maxSelection, 2u);
    // The list is kept per group name for the whole process, so this also shows that no earlier
    // test left a button in g1.
    EXPECT_THAT(RadioButton::membersOf("g1"), ElementsAre(radio));

    auto* drop = findAs<DropDown>("drop");
    EXPECT_EQ(drop->getX(), 10);
    EXPECT_EQ(drop->getY(), 20);
    EXPECT_EQ(drop->getWidth(), 100);
    EXPECT_EQ(drop->getHeaderHeight(), 200) << "the folded height";
    // The sel attribute counts from 0, so 1 selects the second row.
    EXPECT_EQ(drop->getSelected(), 1);
    EXPECT_THAT(drop->getListModel()->getElements(), ElementsAre("one", "two"));
    // The layout does not mention focusable for the drop-down, and it ends up without focus.
    EXPECT_FALSE(drop->getOwnFocusable());

    auto* list = findAs<ListBox>("list");
    EXPECT_THAT(list->getListModel()->getElements(), ElementsAre("a", "b", "c"));
    EXPECT_EQ(list->getRowHeight(), 22);
    EXPECT_EQ(list->getSpacing(), 3);
    // A list box given an alignment wraps its rows: h becomes the left edge of the text and v the
    // width at which lines break, here 5 and 90. The automatic text layout is off in that case.
    EXPECT_TRUE(list->isAutoNewLine());
    EXPECT_TRUE(list->getOwnFocusable());
    EXPECT_FALSE(list->isAutoTextLayout());
    EXPECT_EQ(list->getTextX(), 5);
    EXPECT_EQ(list->getWrapWidth(), 90);

    auto* box = findAs<TextBox>("box");
    EXPECT_EQ(box->getSourceText(), "line one");
    // One focusable element decides both whether a text box can be edited and whether it can take
    // the focus.
    EXPECT_FALSE(box->isEditable());
    EXPECT_FALSE(box->getOwnFocusable());
    // The wrap width follows the width in the dimension, which is 150 here.
    EXPECT_EQ(box->getWrapWidth(), 150);
    auto* field = findAs<TextField>("field");
    EXPECT_EQ(field->getText(), "hello");
    EXPECT_TRUE(field->isEditable());
    EXPECT_TRUE(field->getOwnFocusable());

    // Three columns and five 20 x 10 cells: 3 + 2 inside the padding, with the spacing between.
    auto* grid = findAs<AdjustContainer>("grid");
    EXPECT_EQ(grid->getNumberOfColumns(), 3u);
    ASSERT_EQ(grid->getItems().size(), 5u);
    // The padding is read as left 4, right 6, top 5, bottom 7, then horizontal spacing 2 and
    // vertical spacing 3. The columns start at 4, 4 + 20 + 2 = 26 and 26 + 20 + 2 = 48, and the
    // second row at 5 + 10 + 3 = 18.
    std::vector<std::pair<int, int>> cells;
    for (const AdjustContainer::Item& item : grid->getItems()) cells.emplace_back(item.widget->getX(), item.widget->getY());
    EXPECT_THAT(cells, ElementsAre(std::pair(4, 5), std::pair(26, 5), std::pair(48, 5), std::pair(4, 18),
                                   std::pair(26, 18)));
    // The container sizes itself around its cells, which gives 74 by 35. The spacing counts
    // between cells and not after the last one, so there are two gaps across and one down.
    EXPECT_EQ(grid->getWidth(), 4 + 3 * 20 + 2 * 2 + 6);
    EXPECT_EQ(grid->getHeight(), 5 + 2 * 10 + 3 + 7);

    // The scroll area took the container content; it has no id of its own.
    auto* scroll = dynamic_cast<ScrollArea*>(find("scrolled")->getParent());
    // Fatal because every check after it reads through this pointer, and the cast gives null for
    // any other parent class.
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->getId(), "");
    EXPECT_EQ(scroll->getScrollbarWidth(), 9);
    // The policy texts are matched in the form show_never and show_auto; what happens to another
    // text is tested with the value forms below.
    EXPECT_EQ(scroll->getVerticalScrollPolicy(), ScrollArea::SHOW_NEVER);
    EXPECT_EQ(scroll->getHorizontalScrollPolicy(), ScrollArea::SHOW_AUTO);
    EXPECT_NE(find("inside"), nullptr);

    // Two tabs, the second selected, each showing its own widget.
    auto* tabs = findAs<TabbedArea>("tabs");
    ASSERT_EQ(tabs->getNumberOfTabs(), 2u);
    EXPECT_EQ(tabs->getTab(0)->getCaption(), "First");
    EXPECT_EQ(tabs->getTab(1)->getCaption(), "Second");
    EXPECT_EQ(tabs->getTab(0)->getWidth(), 60);
    // The height comes from maxtabheight, which applies to the whole area, while the width is set
    // on each tabs element.
    EXPECT_EQ(tabs->getTab(0)->getHeight(), 24);
    EXPECT_EQ(tabs->getSelectedTabIndex(), 1);
    // The container holds the page of the selected tab alone. The page of the other tab is kept in
    // the tab list, so it is looked up there.
    ASSERT_EQ(tabs->getWidgetContainer()->getChildren().size(), 1u);
    EXPECT_EQ(tabs->getWidgetContainer()->getChildren().front()->getId(), "page2");
    EXPECT_EQ(tabs->getTabs()[0].second->getId(), "page1");
}

TEST_F(LayoutTest, ALooseFileInTheDocumentsDirectoryWinsOverTheArchive) {
    const std::string archived = R"(<l><w t="Label" c="x"><actionid>archived</actionid></w></l>)";
    const std::string loose = R"(<l><w t="Label" c="x"><actionid>loose</actionid></w></l>)";
    ASSERT_TRUE(writeArchive({{"ui/win.xml", archived}}));
    testres::TempDir documents;
    // A resource named ui/win.xml is looked for at assets/ui/win.xml below the Documents
    // directory, so the loose copy has to be at exactly this path.
    std::filesystem::create_directories(documents.path() / "assets/ui");
    ASSERT_TRUE(testres::writeFile(documents.path() / "assets/ui/win.xml", testres::Bytes(loose.begin(), loose.end())));

    // The loose file already exists at this point but the override is not set, which shows that
    // the directory setting and not the mere file makes the difference.
    ASSERT_EQ(UiLayoutLoader::getInstance()->loadLayout(&window, "ui/win.xml", 0, 0), 1);
    EXPECT_NE(find("archived"), nullptr) << "no Documents directory yet";
    // Without this the archived label would still be in the window and the last check could not
    // tell which file was read.
    window.clear(true);
    setDocumentPathOverride(documents.path().c_str());
    const int loaded = UiLayoutLoader::getInstance()->loadLayout(&window, "ui/win.xml", 0, 0);
    // Taken back before the result is checked, so that no outcome of the checks leaves the
    // override in place for the tests that run later.
    setDocumentPathOverride(nullptr);
    EXPECT_EQ(loaded, 1);
    EXPECT_NE(find("loose"), nullptr);
    EXPECT_EQ(find("archived"), nullptr);
}

TEST_F(LayoutTest, ResultsOfFilesWithoutWidgets) {
    LogCapture log;
    // Neither Slider nor TabBed_Tab is a type the builder makes, so this file is well-formed but
    // yields no widget.
    ASSERT_TRUE(writeArchive({{"ui/unknown.xml", R"(<l><w t="Slider"><visible>true</visible></w><w t="TabBed_Tab"/></l>)"},
                              {"ui/empty-root.xml", "<l>\n</l>"}}));
    const size_t live = Widget::liveWidgetCount();
    EXPECT_EQ(UiLayoutLoader::getInstance()->loadLayout(&window, "ui/unknown.xml", 0, 0), 1) << "unknown types are skipped";
    // A root without elements gives 0, the same result as a failure. The log tells them apart: the
    // check below finds it empty for this file, while the missing file adds a line.
    EXPECT_EQ(UiLayoutLoader::getInstance()->loadLayout(&window, "ui/empty-root.xml", 0, 0), 0);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(UiLayoutLoader::getInstance()->loadLayout(&window, "ui/none.xml", 0, 0), 0);
    EXPECT_TRUE(log.contains("ui/none.xml")) << "a missing file is logged by name";
    EXPECT_FALSE(window.hasChildren());
    // Compared after all three loads, so neither the skipped elements nor the failed load left a
    // widget behind.
    EXPECT_EQ(Widget::liveWidgetCount(), live);
    // A null container is accepted here with a file that builds nothing, so there is no widget
    // that would need a parent.
    EXPECT_EQ(UiLayoutLoader::getInstance()->loadLayout(nullptr, "ui/unknown.xml", 0, 0), 1) << "no container";
}

// One widget element (and what it yields) per case: the value forms and the builder's per-type rules.
struct FormCase {
    const char* name;
    // The pointer is not owned, so the text has to stay alive until checkForms returns.
    const char* xml;  // the widget element; its widget has the id "w"
    // Called after the load has succeeded and the window holds exactly one widget, so it gets a
    // reference and need not test for null.
    std::function<void(Widget&)> check;
};

void checkForms(test::LayoutFixture& f, const std::vector<FormCase>& cases) {
    // An ASSERT that fails here returns from this helper and skips the remaining cases, but the
    // calling test goes on. An ASSERT inside a check leaves just that check, and the next case
    // still runs.
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty window, so the child count below refers to this case
        // alone. The widgets of the last case stay until the fixture or the test clears them.
        f.window.clear(true);
        ASSERT_EQ(f.loadText(std::string("<layout>") + c.xml + "</layout>"), 1);
        ASSERT_EQ(f.window.getChildren().size(), 1u);
        Widget* w = f.window.getChildren().front();
        c.check(*w);
    }
}

TEST_F(LayoutTest, ValueFormsAsTheLayoutFormatReadsThem) {
    // Even an archive without listed files holds panel.png, which the image cases below rely on.
    ASSERT_TRUE(writeArchive({}));
    // Values inside an element are read by position and not by tag name, so a to f serve as well
    // as x, y, w and h. Integers skip leading blanks and stop at the first character that does not
    // fit: " -12abc" gives -12 and "abc" gives 0. Flags are stricter and need the exact text true,
    // so a blank or a line break turns them off.
    checkForms(*this, {
        {"one attribute is type and caption", R"(<w t="Button"/>)",
         [](Widget& w) {
             EXPECT_EQ(w.getWidgetType(), "Button");
             EXPECT_EQ(w.getCaption(), "Button");
         }},
        {"flag true", R"(<w t="Label"><visible>true</visible></w>)", [](Widget& w) { EXPECT_TRUE(w.getOwnVisible()); }},
        {"flag with a leading space", R"(<w t="Label"><visible> true</visible></w>)",
         [](Widget& w) { EXPECT_FALSE(w.getOwnVisible()); }},
        {"flag with a line break", "<w t=\"Label\"><visible>true\n</visible></w>",
         [](Widget& w) { EXPECT_FALSE(w.getOwnVisible()); }},
        {"colour with and without 0x, a bad digit, alpha clamped",
         R"(<w t="Label"><colors><c rgb="FF8000" a="128"/><c rgb="0xFF8000" a="128"/><c rgb="FF80G0" a="128"/>
            <c rgb="" a="300"/><c rgb="FFFFFF" a="-5"/></colors></w>)",
         [](Widget& w) {
             EXPECT_EQ(w.getForegroundColor(), Color(255, 128, 0, 128));
             EXPECT_EQ(w.getBackgroundColor(), Color(255, 128, 0, 128));
             // One bad digit spoils the whole colour, which becomes black, but the alpha of the
             // entry is still used.
             EXPECT_EQ(w.getBaseColor(), Color(0, 0, 0, 128));
             EXPECT_EQ(w.getFrameColor(), Color(0, 0, 0, 255));
             // Alpha is limited to 0 to 255 after reading: -5 becomes 0, and the 300 of the entry
             // before becomes 255.
             EXPECT_EQ(w.getSelectionColor(), Color(255, 255, 255, 0));
         }},
        {"two actionids: the second wins", R"(<w t="Label"><actionid>first</actionid><actionid>w</actionid></w>)",
         [](Widget& w) { EXPECT_EQ(w.getId(), "w"); }},
        {"two Images elements both add, in order",
         R"(<w t="Label"><Images><i n="panel.png"><x>1</x></i></Images><Images><i n="panel.png"><x>2</x></i></Images></w>)",
         [](Widget& w) {
             // The second Images element adds to the layers and does not replace them, unlike a
             // second actionid or font.
             ASSERT_EQ(w.getImages().size(), 2u);
             EXPECT_EQ(w.getImages()[0].x, 1);
             EXPECT_EQ(w.getImages()[1].x, 2);
         }},
        {"an image entry with two children keeps the other defaults",
         R"(<w t="Label"><Images><i n="panel.png"><x>3</x><y>4</y></i></Images></w>)",
         [](Widget& w) {
             ASSERT_EQ(w.getImages().size(), 1u);
             const Widget::WidgetImage& l = w.getImages()[0];
             EXPECT_EQ(l.x, 3);
             EXPECT_EQ(l.y, 4);
             EXPECT_EQ(l.flip, 0);
             // The default colour is opaque black, not white, so an entry that wants its own tint
             // has to list the values before it too.
             EXPECT_EQ(l.color, Color(0, 0, 0, 255));
             EXPECT_FLOAT_EQ(l.scaleX, 1);
             EXPECT_FLOAT_EQ(l.angle, 0);
         }},
        {"a policy text outside the three leaves show always",
         R"(<w t="ScrollArea"><srollbarwidth>4</srollbarwidth><v_policy>auto</v_policy><h_policy>show_never</h_policy></w>)",
         [](Widget& w) {
             auto& s = dynamic_cast<ScrollArea&>(w);
             // The text auto lacks the show_ prefix and matches no policy, so the bar keeps its
             // default.
             EXPECT_EQ(s.getVerticalScrollPolicy(), ScrollArea::SHOW_ALWAYS);
             EXPECT_EQ(s.getHorizontalScrollPolicy(), ScrollArea::SHOW_NEVER);
         }},
        {"content without attributes ends the properties",
         R"(<w t="Label"><content/><dimension><a>1</a><b>2</b><c>3</c><d>4</d><e>0</e><f>0</f></dimension></w>)",
         [](Widget& w) { EXPECT_EQ(w.getDimension(), Rectangle(0, 0, 0, 0)); }},
        {"integers the C way",
         R"(<w t="Label"><dimension><a> -12abc</a><b>+7</b><c>abc</c><d>	40</d><e>0</e><f>0</f></dimension></w>)",
         [](Widget& w) { EXPECT_EQ(w.getDimension(), Rectangle(-12, 7, 0, 40)); }},
        {"numbers the C way",
         R"(<w t="Label"><Images><i n="panel.png"><x>0</x><y>0</y><f>0</f><c rgb="0" a="0"/><sx> 1.5e1</sx><sy>+.25</sy><r>-2.5x</r></i></Images></w>)",
         [](Widget& w) {
             ASSERT_EQ(w.getImages().size(), 1u);
             // A number may have an exponent, a plus sign or no digit before the point, and
             // reading stops at the first character that does not fit: " 1.5e1" is 15, "+.25" is
             // 0.25 and "-2.5x" is -2.5.
             EXPECT_FLOAT_EQ(w.getImages()[0].scaleX, 15);
             EXPECT_FLOAT_EQ(w.getImages()[0].scaleY, 0.25f);
             EXPECT_FLOAT_EQ(w.getImages()[0].angle, -2.5f);
         }},
        {"a negative frame size means none",
         R"(<w t="Label"><dimension><a>0</a><b>0</b><c>1</c><d>1</d><e>-3</e><f>-1</f></dimension></w>)",
         [](Widget& w) {
             // The sizes are unsigned in the widget, so -3 and -1 have to become 0 before they are
             // stored; converted directly they would be huge.
             EXPECT_EQ(w.getFrameSize(), 0u);
             EXPECT_EQ(w.getCornerRadius(), 0u);
         }},
        {"a later font replaces the earlier one",
         R"(<w t="Label"><font s="10" r="12"><e a="1" b="1" c="1" d="1"/></font><font s="11" r="13"/></w>)",
         [](Widget& w) {
             ASSERT_NE(w.getOwnFont(), nullptr);
             // The second font is a fresh one: it has its own size, and the effect of the first is
             // not carried over.
             EXPECT_EQ(w.getOwnFont()->getSize(), 11);
             EXPECT_TRUE(w.getOwnFont()->getShaders().empty());
         }},
    });
}

TEST_F(LayoutTest, DeclarationCommentsEntitiesAndAByteOrderMarkAreRead) {
    // The text starts with the three bytes of the UTF-8 byte order mark. The declaration, the
    // document type and the comments build nothing, including the button inside a comment.
    ASSERT_EQ(loadText("\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE l [<!ELEMENT l ANY>]><!-- c --><l>"
                       "<w t=\"Label\" c=\"a&amp;b &#x4E2D;&lt;\"><!-- <w t=\"Button\"/> --><actionid>x</actionid></w></l>"),
              1);
    ASSERT_EQ(window.getChildren().size(), 1u);
    // The character reference 4E2D is stored as UTF-8, which gives the three bytes E4 B8 AD, and
    // the named entities become plain characters.
    EXPECT_EQ(window.getChildren().front()->getCaption(), "a&b \xE4\xB8\xAD<");
}

TEST_F(LayoutTest, BuilderRulesPerType) {
    // Some cases pass c_str() of a string joined on the spot. Those temporaries live until the end
    // of this whole statement, so they outlast the call. Moving the list into a variable first
    // would leave their pointers dangling.
    checkForms(*this, {
        {"a button with focusable true is not focusable", R"(<w t="Button"><focusable>true</focusable></w>)",
         [](Widget& w) { EXPECT_FALSE(w.getOwnFocusable()); }},
        {"a text field with focusable false is neither focusable nor editable",
         R"(<w t="TextField"><focusable>false</focusable></w>)",
         [](Widget& w) {
             EXPECT_FALSE(w.getOwnFocusable());
             // The same flag controls editing, so a text field cannot be editable without being
             // focusable.
             EXPECT_FALSE(dynamic_cast<TextField&>(w).isEditable());
         }},
        {"a tabbed area whose first tabs element has no widgets gets no tab for it",
         (R"(<w t="TabBedArea"><tabs c="none" w="40" i="0">)" + kTabColors + R"(</tabs><tabs c="second" w="50" i="1">)" +
          kTabColors + R"(<w t="Label"><actionid>p</actionid></w></tabs></w>)")
             .c_str(),
         [](Widget& w) {
             auto& tabs = dynamic_cast<TabbedArea&>(w);
             // The element without widgets takes up no position, so the second one becomes tab 0
             // and brings its own caption and width of 50.
             ASSERT_EQ(tabs.getNumberOfTabs(), 1u);
             EXPECT_EQ(tabs.getTab(0)->getCaption(), "second");
             EXPECT_EQ(tabs.getTab(0)->getWidth(), 50);
         }},
        {"tab widgets of an index without a title are dropped",
         (R"(<w t="TabBedArea"><tabs c="one" w="40" i="0">)" + kTabColors + R"(<w t="Label"/></tabs><tabs c="two" w="40" i="5">)" +
          kTabColors + R"(<w t="Label"><actionid>untitled</actionid></w></tabs></w>)")
             .c_str(),
         [](Widget& w) {
             auto& tabs = dynamic_cast<TabbedArea&>(w);
             // With two tabs elements in the file, a widget filed under index 5 matches no title.
             // It is dropped, and the tab named one is all that remains.
             EXPECT_EQ(tabs.getNumberOfTabs(), 1u);
             EXPECT_EQ(tabs.findWidgetById("untitled"), nullptr);
         }},
        {"children of a type that holds none are dropped",
         R"(<w t="Button"><widgets><w t="Label"><actionid>lost</actionid></w></widgets></w>)",
         [](Widget& w) { EXPECT_EQ(w.getWidgetType(), "Button"); }},
        {"a list model of a type without a list is dropped", R"(<w t="Label"><lists s="0"><r>a</r></lists></w>)",
         [](Widget& w) { EXPECT_EQ(w.getWidgetType(), "Label"); }},
        {"a scroll area over a described list box",
         R"(<w t="ScrollArea"><srollbarwidth>4</srollbarwidth><content t="ListBox"><actionid>rows</actionid><lists s="0"><r>x</r></lists></content></w>)",
         [](Widget& w) {
             // The outer cast throws if the widget is not a scroll area, while the inner one gives
             // null if the content is not a list box, which the next line catches.
             auto* list = dynamic_cast<ListBox*>(dynamic_cast<ScrollArea&>(w).getContent());
             ASSERT_NE(list, nullptr);
             EXPECT_EQ(list->getId(), "rows");
             // The list model belongs to the content element, so the rows must arrive in the inner
             // list box and not get lost at the scroll area.
             EXPECT_THAT(list->getListModel()->getElements(), ElementsAre("x"));
         }},
        {"a drop-down takes the client nine-grid as its own and not the plain one",
         R"(<w t="DropDown"><drawImage on="true"><a>9</a><b>9</b><c>9</c><d>9</d></drawImage>
            <drawImage_client on="true"><a>5</a><b>6</b><c>7</c><d>8</d></drawImage_client></w>)",
         [](Widget& w) { EXPECT_EQ(w.getNineGrid(), Rectangle(5, 6, 7, 8)); }},
        {"a list box takes the title nine-grid as its own and the client one for its background",
         R"(<w t="ListBox"><drawImage on="true"><a>9</a><b>9</b><c>9</c><d>9</d></drawImage>
            <drawImage_title on="true"><a>1</a><b>2</b><c>3</c><d>4</d></drawImage_title>
            <drawImage_client on="true"><a>5</a><b>6</b><c>7</c><d>8</d></drawImage_client></w>)",
         [](Widget& w) {
             // The plain grid of nines shows up in neither place. A list box has two grids of its
             // own to fill, where a drop-down takes just the client one.
             EXPECT_EQ(w.getNineGrid(), Rectangle(1, 2, 3, 4));
             EXPECT_EQ(dynamic_cast<ListBox&>(w).getBackgroundNineGrid(), Rectangle(5, 6, 7, 8));
         }},
        {"a plain nine-grid needs its flag on",
         R"(<w t="Label"><drawImage on="false"/></w>)",
         [](Widget& w) { EXPECT_EQ(w.getNineGrid(), Rectangle(0, 0, 0, 0)); }},
    });
    EXPECT_EQ(find("lost"), nullptr);
}

TEST_F(LayoutTest, UnnamedWidgetsGetTheirAddressInDecimal) {
    ASSERT_EQ(loadText(R"(<l><w t="Label"/><w t="Label"/><w t="ScrollArea"><srollbarwidth>3</srollbarwidth></w></l>)"), 1);
    ASSERT_EQ(window.getChildren().size(), 3u);
    // The children are in file order, so the three pointers match the three elements of the text.
    auto it = window.getChildren().begin();
    Widget* first = *it++;
    Widget* second = *it++;
    Widget* scroll = *it;
    const std::string& id = first->getId();
    // The prefix looks hexadecimal but the digits after it are decimal, so code that reads such an
    // id back must not parse it as base 16.
    EXPECT_TRUE(id.size() > 2 && id.starts_with("0x") && id.find_first_not_of("0123456789", 2) == std::string::npos)
        << id;
    EXPECT_EQ(first->getId(), "0x" + std::to_string(reinterpret_cast<intptr_t>(first)));
    // Both widgets are alive at the same time and so have different addresses. An address can be
    // used again once its widget is deleted, so such an id identifies a widget only while it
    // lives.
    EXPECT_NE(first->getId(), second->getId());
    EXPECT_EQ(second->getActionEventId(), second->getId());
    EXPECT_EQ(scroll->getId(), "") << "a scroll area keeps an empty id";
}

TEST_F(LayoutTest, PendingContentIsTakenByTheNextScrollAreaOfTheSameFileOnly) {
    // A container content under a button waits for the next scroll area of the file.
    ASSERT_EQ(loadText(R"(<l><w t="Button"><content t="Container"><actionid>waiting</actionid></content></w>
        <w t="ScrollArea"><actionid>s</actionid><srollbarwidth>3</srollbarwidth></w></l>)"), 1);
    auto* taker = findAs<ScrollArea>("s");
    ASSERT_NE(taker, nullptr);
    // Fatal because the next line reads the id through this pointer. The scroll area names no
    // content of its own, so whatever it holds must be the container that waited.
    ASSERT_NE(taker->getContent(), nullptr);
    EXPECT_EQ(taker->getContent()->getId(), "waiting");

    // Left over at the end of one file, it is gone before the next.
    window.clear(true);
    // Counted after the window was cleared, so the widgets of the first part are not included.
    const size_t live = Widget::liveWidgetCount();
    ASSERT_EQ(loadText(R"(<l><w t="Button"><actionid>b</actionid><content t="Container"><actionid>stale</actionid></content></w></l>)"), 1);
    // The container named stale has been freed by the time the load returns, although no scroll
    // area took it and the load succeeded.
    EXPECT_EQ(Widget::liveWidgetCount(), live + 1) << "only the button lives on";
    ASSERT_EQ(loadText(R"(<l><w t="ScrollArea"><actionid>s2</actionid><srollbarwidth>3</srollbarwidth></w></l>)"), 1);
    // A container kept from the previous file would appear here as the content.
    EXPECT_EQ(findAs<ScrollArea>("s2")->getContent(), nullptr);
}

TEST_F(LayoutTest, TopLevelWidgetsAreMovedByTheOffset) {
    ASSERT_EQ(loadText(R"(<l><w t="Label"><actionid>a</actionid><dimension><a>1</a><b>2</b><c>3</c><d>4</d><e>0</e><f>0</f></dimension>
        <widgets><w t="Label"><actionid>child</actionid><dimension><a>5</a><b>6</b><c>1</c><d>1</d><e>0</e><f>0</f></dimension></w></widgets></w>
        <w t="Label"><actionid>b</actionid></w></l>)", 100, -10), 1);
    // The offset is added to the written position: 1 + 100 = 101 and 2 - 10 = -8. The label
    // without a dimension starts from 0, 0 and is moved in the same way.
    EXPECT_EQ(find("a")->getX(), 101);
    EXPECT_EQ(find("a")->getY(), -8);
    EXPECT_EQ(find("b")->getX(), 100);
    EXPECT_EQ(find("b")->getY(), -10);
    EXPECT_EQ(window.findWidgetById("child"), nullptr) << "a label holds no children";
}

}  // namespace
}  // namespace gui
