#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/focushandler.h"
#include "gui/widgets/dropdown.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/scrollarea.h"
#include "support/gui/expect_exception.h"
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

// A model that counts its deletions.
class CountedModel : public MyListModel {
public:
    explicit CountedModel(int* deaths) : deaths_(deaths) {}
    ~CountedModel() override { ++*deaths_; }

private:
    int* deaths_;
};

// A 200-wide drop-down at (100, 50) of the GUI, header 20 high, over rows "r0".."r5" of 16 pixels.
class DropDownTest : public ::testing::Test, public test::GuiHarness {
protected:
    DropDownTest() {
        Widget::setGlobalFont(&font);
        for (int i = 0; i < 6; ++i) model.addElement("r" + std::to_string(i));
        drop = std::make_unique<DropDown>(&model);
        drop->setId("drop");
        drop->getListBox()->setRowHeight(16);
        drop->setPosition(100, 50);
        drop->setWidth(200);
        drop->setFoldedHeight(20);
        drop->addActionListener(&probe);
        drop->addSelectionListener(&probe);
        top.add(drop.get());
        gui.logic();  // the list takes the height of its rows
    }
    ~DropDownTest() override {
        top.remove(drop.get());
        drop.reset();
        Widget::setGlobalFont(nullptr);
    }
    ListBox& list() { return *drop->getListBox(); }

    test::TestClock clock{20000};
    test::FixedFont font;
    MyListModel model;
    std::unique_ptr<DropDown> drop;
    ProbeListener probe;
};

TEST_F(DropDownTest, UnfoldedHeightFitsTheParentsChildrenArea) {
    EXPECT_EQ(drop->getHeight(), 20);
    EXPECT_EQ(drop->getSelected(), 0) << "a new drop-down selects its first row";
    EXPECT_EQ(list().getWidgetType(), "Drop_ListBox");
    drop->dropDown();
    // A 96-high list fits below the header: 20 + 96 + 2.
    EXPECT_EQ(drop->getHeight(), 118);
    EXPECT_EQ(drop->getScrollArea()->getHeight(), 96);
    drop->foldUp();

    // At y 50 in a parent 150 high, a 304-high list is cut to what is left: 100 in all, 78 of list.
    Container parent;
    parent.setSize(300, 150);
    top.remove(drop.get());
    parent.add(drop.get());
    for (int i = 6; i < 19; ++i) drop->addElement("r" + std::to_string(i));
    list().logic();
    ASSERT_EQ(list().getHeight(), 19 * 16);
    drop->dropDown();
    EXPECT_EQ(drop->getHeight(), 100);
    EXPECT_EQ(drop->getScrollArea()->getHeight(), 78);
    EXPECT_EQ(drop->getChildrenArea(), Rectangle(1, 21, 198, 78));
    drop->foldUp();
    EXPECT_EQ(drop->getHeight(), 20);
    EXPECT_EQ(drop->getChildrenArea(), Rectangle());
    parent.remove(drop.get());
    top.add(drop.get());
}

TEST_F(DropDownTest, TouchesUnfoldChooseAndFold) {
    // A press on the header unfolds the list and keeps the mouse input.
    press(150, 60);
    EXPECT_TRUE(drop->isDroppedDown());
    EXPECT_TRUE(drop->isPushed());
    EXPECT_EQ(gui.getFocusHandler()->getModalMouseInputFocused(), drop.get());
    release(150, 60);
    EXPECT_FALSE(drop->isPushed());

    // Choosing row 3 selects it, folds the list and sends the drop-down's action.
    probe.clear();
    press(150, 50 + 21 + 3 * 16 + 5);
    EXPECT_EQ(drop->getSelected(), 3);
    EXPECT_THAT(probe.log(), ElementsAre("valueChanged drop"));
    clock.advance(100);
    release(150, 50 + 21 + 3 * 16 + 5);
    EXPECT_FALSE(drop->isDroppedDown());
    EXPECT_THAT(probe.log(), ElementsAre("valueChanged drop", "action drop"));
    EXPECT_EQ(gui.getFocusHandler()->getModalMouseInputFocused(), nullptr);

    // A press on the header of the open list folds it and keeps the selection; so does a press outside.
    press(150, 60);
    release(150, 60);
    ASSERT_TRUE(drop->isDroppedDown());
    press(150, 60);
    EXPECT_FALSE(drop->isDroppedDown());
    EXPECT_EQ(drop->getSelected(), 3);
    release(150, 60);
    press(150, 60);
    release(150, 60);
    ASSERT_TRUE(drop->isDroppedDown());
    press(600, 500);
    EXPECT_FALSE(drop->isDroppedDown());
    release(600, 500);
    EXPECT_EQ(gui.getFocusHandler()->getModalMouseInputFocused(), nullptr);
    EXPECT_EQ(drop->getSelected(), 3);
}

TEST_F(DropDownTest, KeysStayWithinTheRowsAndEnterUnfolds) {
    drop->requestFocus();
    key(GameInput::kKeyCode, 3);  // up on row 0
    EXPECT_EQ(drop->getSelected(), 0);
    drop->setSelected(5);
    key(GameInput::kKeyCode, 4);  // down on the last row
    EXPECT_EQ(drop->getSelected(), 5);
    drop->setSelected(-2);
    EXPECT_EQ(drop->getSelected(), 5) << "negative indexes are ignored";
    key(GameInput::kKeyCode, 10);
    EXPECT_TRUE(drop->isDroppedDown());
    EXPECT_TRUE(list().isFocused()) << "the list holds the focus inside the drop-down";
}

TEST_F(DropDownTest, DrawsTheSelectedRowAndFiveLayersGoToTheList) {
    drop->setSelected(2);
    gui.draw();
    EXPECT_THAT(graphics.texts("text"), ElementsAre("text r2 at 1,2"));
    graphics.reset();
    drop->dropDown();
    gui.draw();
    EXPECT_EQ(graphics.texts("rect").size(), 1u) << "the shadow border around the open list";

    std::vector<std::unique_ptr<FakeImage>> layers;
    for (const char* name : {"button", "pushed", "separator", "background", "selection"}) {
        layers.push_back(std::make_unique<FakeImage>(name, 30, 4));
        drop->addImage(true, layers.back().get(), false, 0, Color(), 0, 1, 1, 0, 0);
    }
    graphics.reset();
    gui.draw();
    std::vector<std::string> lent;
    for (const auto& layer : list().getImages()) lent.push_back(layer.image->name());
    EXPECT_THAT(lent, ElementsAre("separator", "selection", "background"));
    EXPECT_THAT(graphics.texts("rect"), IsEmpty());
    const Image* first = list().getImages().front().image;
    gui.draw();
    EXPECT_EQ(list().getImages().front().image, first) << "lent again only when they change";
    drop->foldUp();
    drop->clearImages(false);
}

TEST(DropDownLifeTest, PartsAndModelsAreFreedByTheirOwners) {
    int deaths = 0;
    {
        DropDown own(new CountedModel(&deaths), nullptr, nullptr, true);
        own.setListModel(new CountedModel(&deaths), true);
        EXPECT_EQ(deaths, 1) << "an owned model replaced is deleted";
    }
    EXPECT_EQ(deaths, 2);

    // Parts given by the caller stay the caller's; once its scroll area is gone, layout raises.
    auto area = std::make_unique<ScrollArea>();
    ListBox box;
    MyListModel kept;
    auto drop = std::make_unique<DropDown>(&kept, area.get(), &box, false);
    area.reset();
    EXPECT_EQ(drop->getScrollArea(), nullptr);
    test::expectGuiException("Scroll area has been deleted.", [&] { drop->adjustHeight(); });
    drop.reset();
    EXPECT_TRUE(box.getActionListeners().empty());
    EXPECT_EQ(box.getListModel(), &kept);
}

}  // namespace
}  // namespace gui
