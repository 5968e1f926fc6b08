// The widget functions of image layers, nine-grids and icons; list boxes, tabbed areas, drop-downs and
// scroll areas; and edits of the widget tree, run as script snippets in the real game against widgets
// of window 5. Removed widgets are watched until the end of the frame's GUI draw.
#include <gtest/gtest.h>

#include "WidgetFixture.h"
#include "engine_res/AnimExcerpt.h"
#include "engine_res/ImageExcerpt.h"
#include "gui/uiimagecache.h"

namespace {

// Scripts pass the bare 'icon.png', while name() of the loaded image carries the folder in front,
// so expected values are compared with this full path.
const char kIconName[] = "assets/image/ui_image/icon.png";

// Turns widget state into text, so that a row of check() can compare a whole state with one
// string. A row is a script, the expected text and an optional probe: without a probe the script's
// own answer is compared, with one the probe's result is. Rows run in order on the same widgets,
// so a row often expects what earlier rows left behind, and moving or removing one changes the
// expectations after it.
class WidgetTreeTest : public WidgetTest {
protected:
    // game_ is assigned before the base SetUp runs, because nothing the base does there could take
    // up a script that is set afterwards.
    void SetUp() override {
        game_ = apitest::kHandles;
        WidgetTest::SetUp();
    }
    // Writes the layers in their order as name@x,y/flip, joined by commas, with "-" for a layer
    // that has no image. A layer of icon.png at 2, 3 with flip 1 ends in "icon.png@2,3/1". The
    // colour is left out, so it needs checks of its own.
    std::string layers(gui::Widget* w) {
        std::string out;
        for (const gui::Widget::WidgetImage& layer : w->getImages()) {
            if (!out.empty()) out += ",";
            out += (layer.image ? layer.image->name() : "-") + "@" + text(layer.x) + "," + text(layer.y) +
                   "/" + text(layer.flip);
        }
        return out;
    }
    // The order is loops, drawAbove, unclipped, useRect, the rectangle, the end frame and last the
    // alignment, which is read from the widget and not from the record. "3 true false true 1,2,3,4
    // -2 1" thus means three loops, end frame -2 and alignment 1.
    std::string iconRecord(gui::Widget* w) {
        const gui::Widget::AnimIcon& a = w->getIconAnimationRecord();
        return text(a.loops) + " " + text(a.drawAbove) + " " + text(a.unclipped) + " " + text(a.useRect) + " " +
               text(a.rectX) + "," + text(a.rectY) + "," + text(a.rectWidth) + "," + text(a.rectHeight) + " " +
               text(a.endFrame) + " " + text(w->getIconAlignment());
    }
    // Every row is closed by ";", so an empty list gives "" and the length of the text is the
    // length of all rows plus one for each.
    std::string rows() {
        std::string out;
        for (const std::string& row : list->getListModel()->getElements()) out += row + ";";
        return out;
    }
};

}  // namespace

TEST_F(WidgetTreeTest, ImageLayersComeFromTheUiImageCacheAndStayWithinTheLayers) {
    // A std::string is needed for the + in the rows below: two character arrays cannot be added.
    const std::string icon = kIconName;
    // A missing image, a missing name or an unknown widget leaves the layers as they were, and a
    // call with only a name puts the layer at 0, 0 without flip. WRelaceWidgetImageAt swaps the
    // image but keeps the layer's position and flip, hence other.png at 2, 3 with flip 1. Removing
    // layer 0 moves the second layer down to index 0; index 5 and a missing index remove nothing.
    check({
        {"WSetDrawImage('label', 'icon.png', 2, 3, 1, 0x80FF0000)", icon + "@2,3/1", [&] { return layers(label); }},
        {"", "true", [&] { return text(label->isDrawImageLayers()); }},
        {"WSetDrawImage('label', 'missing.png')", icon + "@2,3/1", [&] { return layers(label); }},
        {"WSetDrawImage('label') WSetDrawImage('nope', 'icon.png')", icon + "@2,3/1", [&] { return layers(label); }},
        {"WSetDrawImage('label', 'other.png')", icon + "@2,3/1,assets/image/ui_image/other.png@0,0/0",
         [&] { return layers(label); }},
        {"WRelaceWidgetImageAt('label', 'other.png', 0)",
         "assets/image/ui_image/other.png@2,3/1,assets/image/ui_image/other.png@0,0/0",
         [&] { return layers(label); }},
        // No such layer, no such image: nothing changes (and the unused image is freed).
        {"WRelaceWidgetImageAt('label', 'icon.png', 2) WRelaceWidgetImageAt('label', 'missing.png', 0) "
         "WRelaceWidgetImageAt('label', 'icon.png', -1) WRelaceWidgetImageAt('label', 'icon.png')",
         "assets/image/ui_image/other.png@2,3/1,assets/image/ui_image/other.png@0,0/0",
         [&] { return layers(label); }},
        {"WRemoveImageAt('label', 0) WRemoveImageAt('label', 5) WRemoveImageAt('label')",
         "assets/image/ui_image/other.png@0,0/0", [&] { return layers(label); }},
    });
    // The layer left over is the one added by name alone, so this is the colour a layer gets when
    // the script gives none.
    EXPECT_EQ(label->getImages()[0].color, gui::Color(0, 0, 0, 0));
    run("WSetDrawImage('button', 'icon.png', 0, 0, 0, 0x80FF0000)");
    // The number holds alpha, red, green and blue from the top byte down: 0x80 is alpha, 0xFF red,
    // and the rest 0. gui::Color takes alpha last.
    EXPECT_EQ(button->getImages()[0].color, gui::Color(255, 0, 0, 0x80));
    // Three values instead of four change nothing, so 1 2 3 4 stays. An unknown widget answers
    // four zeros, whereas a call without a name answers no value at all, which select('#') shows
    // as 0.
    check({
        {"WSetNineGrid('label', 1, 2, 3, 4) return results(WGetNineGrid('label'))", "1 2 3 4"},
        {"WSetNineGrid('label', 5, 6, 7) return results(WGetNineGrid('label'))", "1 2 3 4"},
        {"return results(WGetNineGrid('nope'))", "0 0 0 0"},
        {"return select('#', WGetNineGrid())", "0"},
    });
}

TEST_F(WidgetTreeTest, IconsComeFromTheCacheOrFromHandlesAndEmptyNamesRemoveThem) {
    // WSetIcon answers 1 or 0, and a name that cannot be loaded also takes away the icon set just
    // before it. For animations the values left out get defaults: drawAbove false, unclipped true,
    // end frame -1, alignment 2. In the last row 'x' is no boolean, so reading stops there and the
    // false behind it never reaches unclipped, which stays true.
    check({
        {"return results(WSetIcon('button', 'icon.png'), WGetIcon('button'))", std::string("1 ") + kIconName},
        {"return results(WSetIcon('button', ''), WGetIcon('button'))", "0 nil"},
        {"WSetIcon('button', 'icon.png') return results(WSetIcon('button', 'missing.png'), WGetIcon('button'))",
         "0 nil"},
        {"WSetIcon('button', 'icon.png') return results(WSetIcon('button'), WGetIcon('button'))", "0 nil"},
        {"return results(WSetIcon('nope', 'icon.png'), WGetIcon('nope'), select('#', WSetIcon()))", "0 nil 0"},
        // An animation takes every icon value; the first missing value ends the reading.
        {"return WSetIcon('button', 'ui/b.dt1', 3, true, false, true, 1, 2, 3, 4, -2, 0, -1, 1)",
         "3 true false true 1,2,3,4 -2 1", [&] { return iconRecord(button); }},
        {"return WSetIcon('button', 'ui/b.dt1', 2)", "2 false true false 0,0,0,0 -1 2",
         [&] { return iconRecord(button); }},
        {"return WSetIcon('button', 'ui/b.dt1', 2, 'x', false)", "2 false true false 0,0,0,0 -1 2",
         [&] { return iconRecord(button); }},
    });
    // iconRecord() prints only the settings, so this makes sure that an animation was really
    // loaded along with them.
    ASSERT_NE(button->getIconAnimationRecord().image, nullptr);
    // An icon set from a handle has an empty name, so WGetIcon answers "" and not nil. The
    // animation form takes the same values as WSetIcon but without useRect and the rectangle:
    // after the two booleans comes the end frame, -2, and the last value is alignment 3. Handle 0
    // or no handle removes the icon, and an unknown handle answers 0.
    check({
        {"return results(WSetIconByResobject('label', img), WGetIcon('label'))", "1 "},
        {"", "true", [&] { return text(dynamic_cast<ImageExcerpt*>(label->getIcon()->excerpt()) != nullptr); }},
        {"return results(WSetIconByResobject('label', anim, 2, true, false, -2, 0, -1, 3))",
         "2 true false false 0,0,0,0 -2 3", [&] { return iconRecord(label); }},
        {"return results(WSetIconByResobject('label', 0), WGetIcon('label'))", "0 nil"},
        {"return results(WSetIconByResobject('label'))", "0", [&] {
             // The probe's result is compared here, not the script's answer: 0 means that both the
             // static icon and the animation are gone.
             return text(label->getIcon() == nullptr && label->getIconAnimationRecord().image == nullptr ? 0 : 1);
         }},
        {"return results(WSetIconByResobject('label', 12345), WSetIconByResobject('nope', img))", "0 0"},
    });
    // A released handle sets nothing and leaves the icon.
    run("WSetIconByResobject('inner', img) ReleaseCObject(img)");
    frame();
    // This pointer shows below that the refused call left the very same image in place, and its
    // tag shows the flips: 104 is 'h' and gives 1, 118 is 'v' and gives 2, 126 is '~' and gives 3.
    // 104 + 256 gives 0, so the code is not cut down to one byte first.
    gui::Image* icon = inner->getIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(run("return results(WSetIconByResobject('inner', img))"), "0");
    EXPECT_EQ(inner->getIcon(), icon);
    // The icon's excerpt is a copy of its own, so it draws after the handle's object is gone.
    frame();
    // Flips of the static icon by character code.
    check({
        {"WSetIconResobjectTransform('inner', 118)", "2", [&] { return text(icon->tag()); }},
        {"WSetIconResobjectTransform('inner', 104)", "1", [&] { return text(icon->tag()); }},
        {"WSetIconResobjectTransform('inner', 126)", "3", [&] { return text(icon->tag()); }},
        {"WSetIconResobjectTransform('inner', 104 + 256)", "0", [&] { return text(icon->tag()); }},
        {"WSetIconResobjectTransform('inner', 118) WSetIconResobjectTransform('inner')", "0",
         [&] { return text(icon->tag()); }},
    });
}

TEST_F(WidgetTreeTest, ListRowsKeepTheirSharedImagesThroughACacheClear) {
    // Rows count from 0, so pic and pic2 are rows 2 and 3, and both must point to one shared
    // image. A number is added as its text. An image that cannot be loaded still adds its row,
    // only without an image: first; 2; pic; pic2; bare; and none; make 6 + 2 + 4 + 5 + 5 + 5 = 27
    // characters.
    check({
        {"WAddElements('list', 'first') WAddElements('list', 2) WAddElements('label', 'no') WAddElements('list')",
         "first;2;", [&] { return rows(); }},
        {"WAddElementsWithImage('list', 'pic', 'icon.png') WAddElementsWithImage('list', 'pic2', 'icon.png')",
         "true", [&] { return text(list->rowImage(2) != nullptr && list->rowImage(2) == list->rowImage(3)); }},
        {"WAddElementsWithImage('list', 'bare')", "first;2;pic;pic2;bare;", [&] { return rows(); }},
        {"", "true", [&] { return text(list->rowImage(4) == nullptr); }},
        {"WAddElementsWithImage('list', 'none', 'missing.png') WAddElementsWithImage('drop', 'x', 'icon.png')",
         "true", [&] { return text(list->rowImage(5) == nullptr && rows().size() == 27); }},
    });
    // The cache drops its share; the rows keep theirs and draw the image.
    run("GameGC()");
    EXPECT_EQ(UiImageCache::getInstance()->sharedCount(), 0u);
    ASSERT_NE(list->rowImage(2), nullptr);
    EXPECT_EQ(list->rowImage(2)->name(), kIconName);
    // These draws come after the cache was emptied, so they would use a freed image if the rows
    // held no share of it.
    frame();
    frame();
    // A call without an index keeps the selection at 1, and a missing widget or one that is no
    // list answers -1. Left out, the new-line switch counts as true and the maximum's mode as 0.
    check({
        {"WListSetSelectIndex('list', 1) return results(WGetSelected('list'))", "1"},
        {"WListSetSelectIndex('list') return results(WGetSelected('list'), WGetSelected('nope'), WGetSelected('label'))",
         "1 -1 -1"},
        {"WListSetAutoNewLine('list', false)", "false", [&] { return text(list->isAutoNewLine()); }},
        {"WListSetAutoNewLine('list')", "true", [&] { return text(list->isAutoNewLine()); }},
        {"WSetListMaxElements('list', 50, 1)", "50 1",
         [&] { return text(list->getMaxElements()) + " " + text(list->getMaxMode()); }},
        {"WSetListMaxElements('list', 10)", "10 0",
         [&] { return text(list->getMaxElements()) + " " + text(list->getMaxMode()); }},
        {"WListBoxClearElements('list') WListBoxClearElements('label')", "", [&] { return rows(); }},
    });
    // The list is drawn once more now that it has no rows, although a row had been selected.
    frame();
}

TEST_F(WidgetTreeTest, TabsDropDownsAndScrollAreasAnswerMinusOneWhenNotFound) {
    // A caption call without text empties the caption, which is why the second row expects nothing
    // before " Bee", while indexes 5 and -1 touch no tab. WScrollGetContent answers the id of the
    // content or nil, and WSetScrollFromBack without a value means true.
    check({
        {"WSetTabCaption('tabs', 1, 'Bee')", "A Bee",
         [&] { return tabs->getTab(0)->getCaption() + " " + tabs->getTab(1)->getCaption(); }},
        {"WSetTabCaption('tabs', 0) WSetTabCaption('tabs', 5, 'x') WSetTabCaption('tabs', -1, 'x')", " Bee",
         [&] { return tabs->getTab(0)->getCaption() + " " + tabs->getTab(1)->getCaption(); }},
        {"WSetSelectedTab('tabs', 1) return results(WGetSelectedTabIndex('tabs'))", "1"},
        // The tabbed area refuses an index past its tabs; the script goes on.
        {"WSetSelectedTab('tabs', 7) return results(WGetSelectedTabIndex('tabs'), WGetSelectedTabIndex('nope'))",
         "1 -1"},
        {"WAddElementsToDropDown('drop', 'one') WAddElementsToDropDown('drop', 'two') WAddElementsToDropDown('list', 'x')",
         "2", [&] { return text(drop->getListModel()->getNumberOfElements()); }},
        {"WClearDropDown('drop') WClearDropDown('list')", "0 0",
         [&] { return text(drop->getListModel()->getNumberOfElements()) + " " + text(int(rows().size())); }},
        {"return results(WGetDropDownSelected('nope'), WGetDropDownSelected('label'))", "-1 -1"},
        {"return results(WScrollGetContent('scroll'), WScrollGetContent('label'), WScrollGetContent('nope'))",
         "content nil nil"},
        {"WSetScrollFromBack('scroll')", "true", [&] { return text(scroll->isScrollFromBack()); }},
        {"WSetScrollFromBack('scroll', false)", "false", [&] { return text(scroll->isScrollFromBack()); }},
    });
}

TEST_F(WidgetTreeTest, ScrollAnimationsJumpWithoutDurationAndRunOverAtLeastThirtyFrames) {
    frame();
    // Without a duration the area jumps to 200 at once; a negative duration or a missing amount
    // leaves it there. The last row heads for the amount already reached and still gets its full
    // 31 points, so the path's length comes from the duration here.
    check({
        {"WSetScrollAnimation('scroll', 0, 200)", "200 false",
         [&] { return text(scroll->getVerticalScrollAmount()) + " " + text(scroll->isAnimating()); }},
        {"WSetScrollAnimation('scroll', 0, 120, -1) WSetScrollAnimation('scroll', 0)", "200 false",
         [&] { return text(scroll->getVerticalScrollAmount()) + " " + text(scroll->isAnimating()); }},
        // Below 30 frames per second a second counts 50 frames: 0.5 s is 25, raised to 30, so 31 points.
        {"WSetScrollAnimation('scroll', 0, 200, 0.5)", "true 31",
         [&] { return text(scroll->isAnimating()) + " " + text(int(scroll->getPathLength())); }},
    });
    // One frame for each of the 31 points is enough to use up the path.
    for (int i = 0; i < 31; ++i) frame();
    EXPECT_EQ(scroll->getPathLength(), 0u);
}

TEST_F(WidgetTreeTest, RemovedWidgetsLeaveTheSearchAtOnceAndAreDeletedAfterTheDraw) {
    // A widget its parent does not own is detached only.
    auto loose = std::make_unique<gui::Label>("loose");
    loose->setId("loose");
    // With false the panel does not become the owner: the unique_ptr goes on owning the label, and
    // the test can tell detaching from deleting.
    panel->add(loose.get(), false);
    // Removal has two steps. At once the widget loses its parent and can no longer be found; the
    // object itself lives on until the frame has been drawn, so a script or a draw still under way
    // does not meet a deleted widget.
    check({
        {"WRemoveWidget('inner') return results(FindWidget('inner'))", "0"},
        {"", "true nil", [&] { return text(gui::Widget::widgetExists(inner)) + " " + run("return WGetParent('inner')"); }},
        {"WRemoveWidget('loose', false) WRemoveWidget('nope') WRemoveWidget()", "0",
         [&] { return run("return results(FindWidget('loose'))"); }},
    });
    frame();
    EXPECT_FALSE(gui::Widget::widgetExists(inner)) << "nothing could reach it again, so it went after the draw";
    EXPECT_TRUE(gui::Widget::widgetExists(loose.get())) << "its owner is elsewhere";
    EXPECT_EQ(loose->getParent(), nullptr);

    // With delete, a widget nobody owned goes too.
    panel->add(loose.get(), false);
    // The label was added without an owner again, so only the true given here lets the game delete
    // it.
    run("WRemoveWidget('loose', true)");
    EXPECT_TRUE(gui::Widget::widgetExists(loose.get()));
    frame();
    // The game has deleted the label by now. release() makes the unique_ptr give up its pointer,
    // which would otherwise delete the same object a second time at the end of the test.
    EXPECT_FALSE(gui::Widget::widgetExists(loose.release()));

    // Clearing: owned children go after the draw, others are detached.
    auto kept = std::make_unique<gui::Label>("kept");
    kept->setId("kept");
    grid->add(kept.get(), false);
    // The grid now holds one child it owns and one it does not, so a single clear shows both
    // outcomes.
    gui::Widget* owned = put(grid, new gui::Label("owned"), "owned", 0, 0, 10, 10);
    check({
        {"WClearWidget('grid', false) return results(FindWidget('owned'), FindWidget('kept'))", "0 0"},
        {"WClearWidget('label') WClearWidget('nope') WClearWidget()", "0", [&] { return text(int(grid->getItems().size())); }},
    });
    EXPECT_TRUE(gui::Widget::widgetExists(owned));
    frame();
    EXPECT_FALSE(gui::Widget::widgetExists(owned));
    EXPECT_TRUE(gui::Widget::widgetExists(kept.get()));
    EXPECT_EQ(kept->getParent(), nullptr);
}

TEST_F(WidgetTreeTest, WidgetsMoveBetweenContainersButNeverIntoThemselves) {
    // A container inside panel. Moving panel into it would make panel its own ancestor, which the
    // table below expects to be refused.
    auto* deep = put(panel, new gui::Container(), "deep", 0, 0, 20, 20);
    // Gives back a probe instead of a string. The parent is then read when check() calls the
    // probe, after the row's script; a string would hold the parent from the time the table was
    // built.
    auto parentOf = [](gui::Widget* w) { return [w] { return w->getParent() ? w->getParent()->getId() : "-"; }; };
    // The last two numbers are a position for ordinary containers and the scroll area, but
    // alignments for the adjust container 'grid'. A label such as 'inner' cannot take children, so
    // that move leaves the widget with its old parent, as unknown names do.
    check({
        {"WAddWidgetToContainer('panel', 'label', true, 5, 6)", "panel 5 6",
         [&] { return label->getParent()->getId() + " " + text(label->getX()) + " " + text(label->getY()); }},
        // Already there: nothing, not even the position.
        {"WAddWidgetToContainer('panel', 'label', true, 9, 9)", "5", [&] { return text(label->getX()); }},
        {"WAddWidgetToContainer('deep', 'panel') WAddWidgetToContainer('panel', 'panel')", "5", parentOf(panel)},
        {"WAddWidgetToContainer('inner', 'label') WAddWidgetToContainer('nope', 'label') "
         "WAddWidgetToContainer('5', 'nope')",
         "panel", parentOf(label)},
        // Out of the scroll area into a container: only the container has it.
        {"WAddWidgetToContainer('deep', 'content', 3)", "deep 0 false", [&] {
             return parentOf(content)() + " " + text(content->getX()) + " " + text(scroll->getContent() != nullptr);
         }},
        {"WAddWidgetToContainer('grid', 'button', true, 1, 2)", "grid 1 2", [&] {
             // The widget just added is the last item, and 1 and 2 must have arrived as its
             // alignments.
             const auto& items = grid->getItems();
             return parentOf(button)() + " " + text(items.back().horizontalAlignment) + " " +
                    text(items.back().verticalAlignment);
         }},
        // Alignments the adjust container refuses leave the widget where it was.
        {"WAddWidgetToContainer('grid', 'check', true, 5, 0)", "5", parentOf(checkBox)},
        {"WAddWidgetToContainer('scroll', 'check', false, 4, 7)", "scroll 4 7",
         [&] { return parentOf(checkBox)() + " " + text(checkBox->getX()) + " " + text(checkBox->getY()); }},
    });
    // Moved widgets stay owned, so closing the window deletes every one of them.
    EXPECT_EQ(deep->getOwnedChildren().size(), 1u);
    // Releasing the window only takes it out of the tree; its widgets are deleted at the end of
    // the draw, so a frame has to pass before they are looked up.
    run("_ReleaseUI(5)");
    frame();
    EXPECT_FALSE(gui::Widget::widgetExists(content));
    // The check box went into the scroll area with false as the third argument and is deleted all
    // the same, so that value does not leave it without an owner.
    EXPECT_FALSE(gui::Widget::widgetExists(checkBox));
}

TEST_F(WidgetTreeTest, CopiesGoIntoContainersWithPrefixedIdsOrTheirAddresses) {
    // Looks the widget up by id at each call, since the copies do not exist before a row's script
    // has run. "-" stands for a widget that is missing or has no parent.
    auto parentOf = [&](const std::string& id) {
        gui::Widget* w = g_->FindWidget(id);
        return w && w->getParent() ? w->getParent()->getId() : "-";
    };
    // The prefix goes on every id of the copied tree, so 'r1_' turns panel and its child into
    // r1_panel and r1_inner with the same nesting. With only one coordinate given, 'p_' stands
    // where the second is expected and is not taken as a prefix, so the copy is named by its
    // address, which starts with "0x".
    check({
        {"return WCloneWidget('5', 'panel', 'r1_')", "r1_panel"},
        {"", "5 r1_panel in", [&] {
             return parentOf("r1_panel") + " " + parentOf("r1_inner") + " " + run("return WGetCaption('r1_inner')");
         }},
        // The copy is its own: changing it leaves the source.
        {"WSetCaption('r1_inner', 'copy') return WGetCaption('inner')", "in"},
        {"return WCloneWidgetEx('5', 'label', 40, 60, 'c_')", "40 60 5", [&] {
             gui::Widget* w = g_->FindWidget("c_label");
             return w ? text(w->getX()) + " " + text(w->getY()) + " " + parentOf("c_label") : "-";
         }},
        // Under a scroll area the copy is added, then placed.
        {"return WCloneWidgetEx('scroll', 'inner', 3, 4, 's_')", "3 4 scroll", [&] {
             gui::Widget* w = g_->FindWidget("s_inner");
             return w ? text(w->getX()) + " " + text(w->getY()) + " " + parentOf("s_inner") : "-";
         }},
        // A prefix is read only after both coordinates.
        {"return results(string.sub(WCloneWidgetEx('panel', 'inner', 5, 'p_'), 1, 2), FindWidget('p_inner'))", "0x 0"},
        // Missing parents and sources, a parent that holds no children, missing arguments: no copy.
        {"return results(WCloneWidget('nope', 'label', 'x_'), WCloneWidget('5', 'nope', 'x_'), "
         "WCloneWidget('label', 'inner', 'x_'), WCloneWidgetEx('5', 'drop', 0, 0, 'x_'), select('#', WCloneWidget('5')))",
         "nil nil nil nil 0"},
        {"return FindWidget('x_label') + FindWidget('x_inner')", "0"},
    });
    // Without a prefix the copy is named by its address.
    const std::string id = run("return WCloneWidget('5', 'inner')");
    gui::Widget* copy = g_->FindWidget(id);
    ASSERT_NE(copy, nullptr) << id;
    char address[32];
    // How %p writes an address depends on the C library, so the expected id is formatted from the
    // copy's own pointer instead of being a fixed text.
    std::snprintf(address, sizeof address, "0x%p", static_cast<void*>(copy));
    EXPECT_EQ(id, address);
    frame();
}

TEST_F(WidgetTreeTest, CopiesIntoAnAdjustContainerTakeTheAlignmentsAndEveryCopyTheParentsFactors) {
    // The factors are set before the copy is made, because the copy is expected to get those its
    // parent has at that time.
    run("WSetViewFactor('grid', 0, 2, 3)");
    ASSERT_NE(grid->getViewFactors(), nullptr);
    EXPECT_EQ(run("return WCloneWidget('grid', 'label', 'g_', 1, 2)"), "g_label");
    gui::Widget* copy = g_->FindWidget("g_label");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(grid->getItems().back().horizontalAlignment, 1);
    EXPECT_EQ(grid->getItems().back().verticalAlignment, 2);
    ASSERT_NE(copy->getViewFactors(), nullptr);
    // The values behind the pointers are compared; comparing the pointers would only tell whether
    // both widgets use one object.
    EXPECT_EQ(*copy->getViewFactors(), *grid->getViewFactors());
    // The Ex form leaves the adjust container to place the copy; alignments it refuses free the copy.
    EXPECT_EQ(run("return WCloneWidgetEx('grid', 'label', 40, 60, 'h_')"), "h_label");
    // The 40 and 60 are coordinates and must not turn up as alignments, so the item has 0 here.
    EXPECT_EQ(grid->getItems().back().horizontalAlignment, 0);
    EXPECT_EQ(run("return results(WCloneWidget('grid', 'label', 'bad_', 9, 0), FindWidget('bad_label'))"), "nil 0");
    // Only g_label and h_label are items; the copy refused for alignment 9 left none behind.
    EXPECT_EQ(grid->getItems().size(), 2u);
    frame();
}

TEST_F(WidgetTreeTest, ACopyIntoTheSourcesOwnSubtreeIsAFiniteTreeBesideTheOriginal) {
    // The copy is made whole before it is added, so it never holds itself.
    EXPECT_EQ(run("return WCloneWidget('panel', 'panel', 'a_')"), "a_panel");
    // By now panel holds a_panel, so this copies both and puts the result inside a_panel. The
    // prefix goes in front of the id a widget already has, which turns a_panel into b_a_panel.
    EXPECT_EQ(run("return WCloneWidget('a_panel', 'panel', 'b_')"), "b_panel");
    // panel: inner, a_panel (a_inner, b_panel (b_inner, b_a_panel (b_a_inner))).
    EXPECT_EQ(run("return results(WGetParent('b_a_inner'), WGetParent('b_panel'), WGetParent('a_panel'))"),
              "b_a_panel a_panel panel");
    // Had the copy been hung into the tree while it was still being made, it would have met itself
    // and produced a b_b_panel.
    EXPECT_EQ(run("return FindWidget('b_b_panel')"), "0");
    frame();
    run("_ReleaseUI(5)");
    frame();
}

TEST_F(WidgetTreeTest, RowsAndColumnsBelowOneHideTheContainerAndKindsOutsideOneToThreeAreThree) {
    // Kind 9 is outside one to three and becomes 3. In the last row 0 rows hide the grid but leave
    // its 2 columns from the row before; a container of another type and a call without columns
    // change nothing.
    check({
        {"WSetRowsAndColumns('grid', 2, 3, 9)", "3 2 3 true", [&] {
             return text(grid->getMode()) + " " + text(int(grid->getNumberOfRows())) + " " +
                    text(int(grid->getNumberOfColumns())) + " " + text(grid->isVisible());
         }},
        {"WSetRowsAndColumns('grid', 1, 2, 1)", "1 2", [&] { return text(grid->getMode()) + " " + text(int(grid->getNumberOfColumns())); }},
        {"WSetRowsAndColumns('grid', 0, 3) WSetRowsAndColumns('panel', 2, 2) WSetRowsAndColumns('grid', 2)", "false 2",
         [&] { return text(grid->isVisible()) + " " + text(int(grid->getNumberOfColumns())); }},
    });
}

class WidgetNoticeTest : public WidgetTreeTest {
protected:
    void SetUp() override {
        // The notice function has to exist before the game starts, so it is put into config_ ahead
        // of SetUp. It records each notice as tag|text, the form that the expected trace has.
        config_ = "IS_DEBUG_CLIENT = true function C_NotifyString(tag, text) note(tag .. '|' .. text) end";
        WidgetTreeTest::SetUp();
    }
};

TEST_F(WidgetNoticeTest, RowsAndColumnsBelowOneAreReportedToTheScripts) {
    // The trace is emptied first, so that notices made during set-up do not count and only this
    // call's can follow.
    run("trace = {} WSetRowsAndColumns('grid', 3, 0)");
    EXPECT_EQ(trace(), "1|warning:[WSetRowsAndColumns] --- row or col can't be less than one!");
    EXPECT_FALSE(grid->isVisible());
}
