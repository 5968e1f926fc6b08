// Deep copies of widget trees: ids from the naming text or the copy's address, every copyable type with
// its properties and children, fonts and images of the copy's own, and the types that do not copy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/gui.h"
#include "gui/uiimagefont.h"
#include "gui/uilayoutloader.h"
#include "gui/widgetcloner.h"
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
#include "support/gui/layout_fixture.h"
#include "support/gui/recording_graphics.h"

namespace gui {
namespace {

using ::testing::ElementsAre;

// One widget of every type that copies, each with a font, an image layer and settings of its own, built
// by a layout from the test archive.
const char* const kTemplates = R"(<layout>
 <w t="Container"><actionid>box</actionid><visible>true</visible><opaque>true</opaque>
  <dimension><a>5</a><b>6</b><c>300</c><d>200</d><e>2</e><f>4</f></dimension>
  <colors><c rgb="FF0000" a="255"/><c rgb="00FF00" a="10"/><c rgb="0000FF" a="255"/><c rgb="010203" a="255"/><c rgb="040506" a="255"/></colors>
  <drawImage on="true"><a>8</a><b>8</b><c>16</c><d>16</d></drawImage>
  <Images><i n="panel.png"><x>3</x><y>4</y><f>2</f></i></Images>
  <font s="18" r="22"><e a="1" b="2" c="3" d="80FF0000"/></font>
  <widgets>
   <w t="Button" c="Go"><actionid>button</actionid><visible>true</visible><alignment h="7" v="2"/></w>
   <w t="Label" c="Text"><actionid>label</actionid><adjustalignment>true</adjustalignment></w>
   <w t="CheckBox" c="Check"><actionid>check</actionid><selected>true</selected></w>
   <w t="RadioButton" c="Pick"><actionid>radio</actionid><group max="3">clones</group></w>
   <w t="ListBox"><actionid>list</actionid><rowheight>19</rowheight><alignment h="6" v="70"/><lists s="0"><r>one</r><r>two</r></lists></w>
   <w t="TextField"><actionid>field</actionid><text>typed</text><focusable>true</focusable></w>
   <w t="TextBox"><actionid>tbox</actionid><text>first^3
second</text><focusable>true</focusable><dimension><a>0</a><b>0</b><c>120</c><d>30</d><e>0</e><f>0</f></dimension></w>
   <w t="AdjustContainer"><actionid>grid</actionid><columns>2</columns>
    <padding><a>1</a><b>2</b><c>3</c><d>4</d><e>5</e><f>6</f></padding>
    <widgets><w t="Label" c="1"><actionid>g1</actionid></w><w t="Label" c="2"/><w t="Label" c="3"/></widgets></w>
   <w t="ScrollArea"><actionid>scroll</actionid><srollbarwidth>7</srollbarwidth><v_policy>show_never</v_policy>
    <content t="Container"><actionid>inner</actionid><widgets><w t="Label" c="in"><actionid>deep</actionid></w></widgets></content></w>
   <w t="DropDown"><actionid>drop</actionid></w>
   <w t="TabBedArea"><actionid>tabs</actionid><tabs c="t" w="20" i="0"><g><c rgb="1" a="1"/><c rgb="1" a="1"/><c rgb="1" a="1"/><c rgb="1" a="1"/><c rgb="1" a="1"/></g><w t="Label"/></tabs></w>
  </widgets></w>
</layout>)";

// Loads the template layout afresh for each test, so a test may change, hide or destroy the tree
// without affecting the others. Everything found by id or reached through source belongs to the
// fixture's window, while the copies are owned by the test.
class WidgetClonerTest : public ::testing::Test, public test::LayoutFixture {
protected:
    // The fatal assertions matter here: when one fails, the test body does not run, so the tests
    // can use source without a null check of their own.
    void SetUp() override {
        ASSERT_TRUE(writeArchive({}));
        ASSERT_EQ(loadText(kTemplates), 1);
        source = findAs<Container>("box");
        ASSERT_NE(source, nullptr);
    }

    // Borrowed from the loaded tree, so it dangles once window.clear(true) has destroyed that
    // tree.
    Container* source = nullptr;
};

// Builds the expected id from the widget's address. Where %p writes its own 0x, as glibc does, the
// prefix appears twice, for example 0x0x55d0c8a01230. Both prefixes, 16 digits and the terminator
// take 21 bytes, well within the buffer.
std::string addressId(const Widget* w) {
    char text[40];
    std::snprintf(text, sizeof(text), "0x%p", static_cast<const void*>(w));
    return text;
}

// Every widget of a tree, depth first, scroll area contents included.
void collect(Widget* w, std::vector<Widget*>& out) {
    // A parent goes in before its children. A widget that is not a BasicContainer fails the cast
    // and ends its branch of the recursion.
    out.push_back(w);
    if (auto* c = dynamic_cast<BasicContainer*>(w)) {
        for (Widget* child : c->getChildren()) collect(child, out);
    }
}

TEST_F(WidgetClonerTest, IdsComeFromTheNamingTextOrTheCopysAddress) {
    // Layouts name every widget; a script's widget may have no id.
    findAs<AdjustContainer>("grid")->getItems()[1].widget->setId("");
    // The naming text goes in front of each source id through the whole tree, so "N" and "box"
    // give "Nbox". The grid's second label has just lost its id and takes the other path.
    std::unique_ptr<Widget> named = cloneWidget(source, "N");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->getId(), "Nbox");
    // The action event id follows the copy's new id, so events from a copy can be told apart from
    // those of its source.
    EXPECT_EQ(named->getActionEventId(), "Nbox");
    auto* copy = dynamic_cast<Container*>(named.get());
    EXPECT_NE(copy->findWidgetById("Nbutton"), nullptr);
    EXPECT_NE(copy->findWidgetById("Ng1"), nullptr);
    EXPECT_NE(copy->findWidgetById("Ndeep"), nullptr) << "a scroll area's content is copied too";
    // A widget without an id gets its address, not the naming text alone.
    auto* grid = dynamic_cast<AdjustContainer*>(copy->findWidgetById("Ngrid"));
    ASSERT_NE(grid, nullptr);
    const Widget* unnamed = grid->getItems()[1].widget;
    // The expected id is built from the copy's address, so an id made from the source's address
    // would fail here.
    EXPECT_EQ(unnamed->getId(), addressId(unnamed));

    // Without a naming text every copy has its address, whatever the source's id.
    std::unique_ptr<Widget> anonymous = cloneWidget(source, nullptr);
    std::vector<Widget*> all;
    collect(anonymous.get(), all);
    // Keeps the loop below from passing on a nearly empty list. The copyable widgets of the layout
    // number 15: the box, its nine copied children, three grid labels, the scroll content and the
    // label inside it.
    EXPECT_GT(all.size(), 10u);
    for (const Widget* w : all) {
        EXPECT_EQ(w->getId(), addressId(w));
        const std::string& id = w->getId();
        // Skips the four characters of the doubled prefix and accepts only lowercase hex digits
        // after them. The size check comes first, so a bare prefix without digits is rejected too.
        EXPECT_TRUE(id.size() > 4 && id.starts_with("0x0x") &&
                    id.find_first_not_of("0123456789abcdef", 4) == std::string::npos)
            << id;
        EXPECT_EQ(w->getActionEventId(), w->getId());
    }
    EXPECT_EQ(concatText("ab", "cd"), "abcd");
}

TEST_F(WidgetClonerTest, EveryCopyKeepsTheCommonLookWithFontsAndImagesOfItsOwn) {
    std::unique_ptr<Widget> copy = cloneWidget(source, "N");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(dynamic_cast<Container*>(copy.get()), nullptr);
    EXPECT_EQ(copy->getWidgetType(), "Container");
    EXPECT_EQ(copy->getDimension(), source->getDimension());
    EXPECT_EQ(copy->getFrameSize(), 2u);
    EXPECT_EQ(copy->getCornerRadius(), 4u);
    EXPECT_TRUE(copy->isOpaque());
    EXPECT_TRUE(copy->getOwnVisible());
    EXPECT_EQ(copy->getForegroundColor(), Color(255, 0, 0, 255));
    // The template gives this colour an alpha of 10 where the others have 255, so a copy that
    // dropped alpha and fell back to opaque would be noticed.
    EXPECT_EQ(copy->getBackgroundColor(), Color(0, 255, 0, 10));
    EXPECT_EQ(copy->getBaseColor(), Color(0, 0, 255, 255));
    EXPECT_EQ(copy->getFrameColor(), Color(1, 2, 3, 255));
    EXPECT_EQ(copy->getSelectionColor(), Color(4, 5, 6, 255));
    EXPECT_EQ(copy->getNineGrid(), Rectangle(8, 8, 16, 16));

    ASSERT_EQ(copy->getImages().size(), 1u);
    const Widget::WidgetImage& layer = copy->getImages()[0];
    // The pointers must differ while the names agree: each tree has an image object of its own, so
    // destroying one tree leaves the other's layer usable.
    EXPECT_NE(layer.image, source->getImages()[0].image) << "a new image";
    EXPECT_EQ(layer.image->name(), source->getImages()[0].image->name());
    EXPECT_EQ(layer.x, 3);
    EXPECT_EQ(layer.y, 4);
    EXPECT_EQ(layer.flip, 2);

    Font* font = copy->getOwnFont();
    ASSERT_NE(font, nullptr);
    EXPECT_NE(font, source->getOwnFont()) << "a new font";
    EXPECT_NE(dynamic_cast<UiImagefont*>(font), nullptr);
    EXPECT_EQ(font->getSize(), 18);
    EXPECT_EQ(font->getRowHeight(), 22);
    EXPECT_THAT(font->getShaders(), ElementsAre(FontShader{1, 2, 3, 0x80FF0000u}));
    // The layout gives the button no font. Its copy must stay without one too, instead of
    // receiving a duplicate of the container's font.
    EXPECT_EQ(dynamic_cast<Container*>(copy.get())->findWidgetById("Nbutton")->getOwnFont(), nullptr);
    // Null in gives null out, so a missing font is a valid argument and not an error.
    EXPECT_EQ(cloneFont(nullptr), nullptr);
}

TEST_F(WidgetClonerTest, EachTypeKeepsItsOwnSettingsAndChildren) {
    std::unique_ptr<Widget> root = cloneWidget(source, "N");
    auto* copy = dynamic_cast<Container*>(root.get());
    ASSERT_NE(copy, nullptr);
    auto get = [copy](const char* id) { return copy->findWidgetById(id); };
    // Ten source children; the drop-down and the tabbed area do not copy.
    EXPECT_EQ(source->getChildren().size(), 11u);
    // A child that cannot be copied is left out and its siblings are still copied: 11 less the two
    // gives 9. The whole copy does not fail because of it.
    EXPECT_EQ(copy->getChildren().size(), 9u);
    EXPECT_EQ(get("Ndrop"), nullptr);
    EXPECT_EQ(get("Ntabs"), nullptr);
    // At the root there is no parent to leave the widget out of, so the result itself is null, and
    // callers have to check for that.
    EXPECT_EQ(cloneWidget(find("drop"), "N"), nullptr);
    EXPECT_EQ(cloneWidget(find("tabs"), "N"), nullptr);
    EXPECT_EQ(cloneWidget(nullptr, "N"), nullptr);

    auto* button = dynamic_cast<Button*>(get("Nbutton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getCaption(), "Go");
    EXPECT_EQ(button->getAlign().x, 7);
    EXPECT_EQ(button->getAlign().y, 2);
    auto* label = dynamic_cast<Label*>(get("Nlabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->getAdjustAlignment());
    auto* check = dynamic_cast<CheckBox*>(get("Ncheck"));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->getCaption(), "Check");
    // The layout marks the source as selected, so this shows that the copy starts from the
    // unselected state and not from the source's current one.
    EXPECT_FALSE(check->isSelected()) << "a selection is not copied";

    auto* radio = dynamic_cast<RadioButton*>(get("Nradio"));
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->getGroup(), "clones");
    EXPECT_EQ(radio->getGroupInfo().maxSelection, 3u);
    // Groups are found by name, so the copy joins the source's group instead of getting a separate
    // one. The match is exact and ordered: source first, then copy, and no member left over from
    // elsewhere.
    EXPECT_THAT(RadioButton::membersOf("clones"), ElementsAre(find("radio"), radio));

    auto* list = dynamic_cast<ListBox*>(get("Nlist"));
    ASSERT_NE(list, nullptr);
    EXPECT_THAT(list->getListModel()->getElements(), ElementsAre("one", "two"));
    // Equal rows in a different model object: changing the elements of one list must not change
    // the other.
    EXPECT_NE(list->getListModel(), findAs<ListBox>("list")->getListModel());
    EXPECT_EQ(list->getRowHeight(), 19);
    EXPECT_TRUE(list->isAutoNewLine());
    EXPECT_FALSE(list->isAutoTextLayout());
    // For a list box the layout's alignment pair carries text settings: h="6" becomes the text's x
    // and v="70" the wrap width.
    EXPECT_EQ(list->getTextX(), 6);
    EXPECT_EQ(list->getWrapWidth(), 70);
    EXPECT_EQ(list->plainLinesOf(1), std::vector<std::string>{"two"}) << "the rows are laid out";

    auto* field = dynamic_cast<TextField*>(get("Nfield"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getText(), "typed");
    EXPECT_TRUE(field->isEditable());
    EXPECT_TRUE(field->getOwnFocusable());
    auto* box = dynamic_cast<TextBox*>(get("Ntbox"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getSourceText(), "first^3\nsecond") << "line breaks and colour escapes stay";
    // Compared with the source instead of a fixed number, because wrapping depends on the font's
    // metrics as well as on the 120-pixel width.
    EXPECT_EQ(box->getNumberOfRows(), findAs<TextBox>("tbox")->getNumberOfRows());
    EXPECT_TRUE(box->isEditable());

    auto* scroll = dynamic_cast<ScrollArea*>(get("Nscroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->getScrollbarWidth(), 7);
    EXPECT_EQ(scroll->getVerticalScrollPolicy(), ScrollArea::SHOW_NEVER);
    ASSERT_NE(scroll->getContent(), nullptr);
    EXPECT_EQ(scroll->getContent()->getId(), "Ninner");
    EXPECT_NE(scroll->getContent(), find("inner"));

    auto* grid = dynamic_cast<AdjustContainer*>(get("Ngrid"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->getNumberOfColumns(), 2u);
    EXPECT_EQ(grid->getMode(), AdjustContainer::FIXED_COLUMNS);
    const AdjustContainer::Margins m = grid->getMargins();
    // The six padding values are all different, so two margins swapped during the copy would show
    // up in the comparison.
    EXPECT_EQ(std::vector<int>({m.paddingLeft, m.paddingRight, m.paddingTop, m.paddingBottom, m.horizontalSpacing,
                                m.verticalSpacing}),
              std::vector<int>({1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(grid->getItems().size(), 3u);
    EXPECT_EQ(grid->getItems()[2].widget->getCaption(), "3");
    // With two columns the third item opens the second row. Its y is the top padding 3, plus the
    // first row's height, plus the vertical spacing 6; a first row 20 high would put it at 29.
    EXPECT_EQ(grid->getItems()[2].widget->getY(), grid->getItems()[0].widget->getHeight() + 3 + 6)
        << "laid out in two columns";
}

TEST_F(WidgetClonerTest, AnAdjustContainerCopyIsLaidOutInMode1WithTheSameColumns) {
    auto* grid = findAs<AdjustContainer>("grid");
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        // Both passes change the same grid, so the second starts from what the first left behind.
        grid->setRowsAndColumns(2, 2, mode);
        std::unique_ptr<Widget> copy = cloneWidget(grid, "M");
        auto* g = dynamic_cast<AdjustContainer*>(copy.get());
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->getMode(), AdjustContainer::FIXED_COLUMNS);
        EXPECT_EQ(g->getNumberOfColumns(), 2u);
        // The count is read from the grid after the mode change, since a mode can add items: a
        // fixed grid fills its empty cells.
        EXPECT_EQ(g->getItems().size(), grid->getItems().size());
        for (const AdjustContainer::Item& item : g->getItems()) {
            EXPECT_EQ(item.horizontalAlignment, 0);
            EXPECT_EQ(item.verticalAlignment, 0);
        }
    }
}

TEST_F(WidgetClonerTest, AFixedGridFillsItsCellsWithCopiesOfTheFirst) {
    auto* grid = findAs<AdjustContainer>("grid");
    grid->setRowsAndColumns(3, 2, AdjustContainer::FIXED_GRID);
    // Three rows of two make six cells. The layout supplies three labels, so indices 3 to 5 are
    // the fillers checked below.
    ASSERT_EQ(grid->getItems().size(), 6u);
    const Widget* first = grid->getItems()[0].widget;
    for (size_t i = 3; i < 6; ++i) {
        const Widget* filler = grid->getItems()[i].widget;
        EXPECT_NE(dynamic_cast<const Label*>(filler), nullptr);
        EXPECT_EQ(filler->getCaption(), "1");
        EXPECT_EQ(filler->getId(), addressId(filler)) << "copied without a naming text";
        EXPECT_EQ(filler->getDimension().width, first->getDimension().width);
    }
}

TEST_F(WidgetClonerTest, EachCopyTakesItsOwnVisibilityFlag) {
    Widget* hidden = find("button");
    hidden->setVisible(false);
    source->setVisible(true);
    std::unique_ptr<Widget> copy = cloneWidget(source, "V");
    // Only the button was hidden, so its own flag has to come through although the container
    // around it is visible.
    EXPECT_FALSE(dynamic_cast<Container*>(copy.get())->findWidgetById("Vbutton")->getOwnVisible());

    // A visible widget inside a hidden container copies as visible.
    hidden->setVisible(true);
    source->setVisible(false);
    // Confirms the setup: isVisible() takes the hidden parent into account, while the button's own
    // flag is still true. Copying the effective state would therefore give a hidden copy.
    ASSERT_FALSE(hidden->isVisible());
    std::unique_ptr<Widget> alone = cloneWidget(hidden, "W");
    EXPECT_TRUE(alone->getOwnVisible());
    // The copy has no parent, so nothing but its own flag decides whether it is visible.
    EXPECT_TRUE(alone->isVisible());
}

TEST_F(WidgetClonerTest, ACopyOutlivesItsSourceAndDrawsAlone) {
    std::unique_ptr<Widget> copy = cloneWidget(source, "D");
    // From here on source is dangling and only the copy may be used. Anything the copy still
    // shared with the old tree would be used after its destruction in the drawing below.
    window.clear(true);  // the source tree, its fonts and images are gone
    Container top;
    top.setSize(800, 600);
    // The container gets a plain pointer while the unique_ptr keeps ownership, which is why the
    // copy has to be removed again at the end.
    top.add(copy.get());
    copy->setVisible(true);
    test::RecordingGraphics graphics;
    Gui gui;
    gui.setTop(&top);
    gui.setGraphics(&graphics);
    gui.logic();
    gui.draw();
    EXPECT_FALSE(graphics.texts().empty());
    EXPECT_FALSE(graphics.texts("image assets/image/ui_image/panel.png").empty());
    // top is destroyed before copy, as it was declared later. Detaching first leaves neither one
    // holding a pointer to the other.
    top.remove(copy.get());
}

}  // namespace
}  // namespace gui
