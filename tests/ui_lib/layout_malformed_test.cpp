// Layout files that must not load: each fails with one log line naming the file, adds nothing to the
// container, frees what it built (LeakSanitizer in the asan build) and leaves nothing for the next load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/uilayoutloader.h"
#include "gui/widgets/radiobutton.h"
#include "gui/widgets/scrollarea.h"
#include "log/LogCapture.h"
#include "support/gui/layout_fixture.h"

namespace gui {
namespace {

// Before the fault: a radio button, a container with children, and a container content waiting for a
// scroll area; a failed load must take all of them back.
const std::string kBuiltFirst = R"(<w t="RadioButton" c="r"><group>bad</group><selected>true</selected></w>
  <w t="Container"><widgets><w t="Label"/><w t="Button"/></widgets></w>
  <w t="Button"><content t="Container"><actionid>pending</actionid></content></w>)";

// Puts the faulty part after the widgets of kBuiltFirst, so that the loader already holds a
// registered radio button, a filled container and a pending content when it meets the fault.
std::string inLayout(const std::string& body) {
    return "<layout>" + kBuiltFirst + body + "</layout>";
}

// Gives a colour set of n entries. Five is the accepted count, so 4 and 6 test both sides of it.
std::string colors(int n) {
    std::string s = "<colors>";
    for (int i = 0; i < n; ++i) s += R"(<c rgb="112233" a="255"/>)";
    return s + "</colors>";
}

// Wraps a label in the given number of containers. Each level adds two elements, the widget and
// its widgets element, so 3 levels make 1 + 3 * 2 + 1 = 8 nested elements counting the root and
// the label. kBuiltFirst is left out here.
std::string nestedContainers(int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += R"(<w t="Container"><widgets>)";
        close += "</widgets></w>";
    }
    return "<l>" + open + R"(<w t="Label"/>)" + close + "</l>";
}

// A complete colour group of five entries, so that the tab cases using it fail for their own fault
// and not for a missing group.
const std::string kTabGroup = R"(<g><c rgb="1" a="1"/><c rgb="1" a="1"/><c rgb="1" a="1"/><c rgb="1" a="1"/><c rgb="1" a="1"/></g>)";

struct Malformed {
    const char* name;
    // Held as std::string and not as a C string because one case contains a zero byte, which would
    // otherwise end the text early.
    std::string xml;
};

// Each entry has one fault in a layout that is otherwise acceptable, so a case shows which rule
// refused it. When adding one, keep the rest of its markup valid, or the load may fail for another
// reason and the test would still pass.
std::vector<Malformed> corpus() {
    // A dimension takes six values, so these two miss the count by one in either direction.
    const std::string dim5 = "<dimension><a>1</a><b>1</b><c>1</c><d>1</d><e>1</e></dimension>";
    const std::string dim7 = "<dimension><a>1</a><b>1</b><c>1</c><d>1</d><e>1</e><f>1</f><g>1</g></dimension>";
    // Puts the tested number first in a dimension whose other five values are harmless, so the
    // number alone decides the result. 16777217 is one past the largest accepted integer,
    // 16777216.
    auto dimensionWith = [](const std::string& x) {
        return "<dimension><a>" + x + "</a><b>0</b><c>1</c><d>1</d><e>0</e><f>0</f></dimension>";
    };
    return {
        // Not well-formed XML.
        {"unclosed element", inLayout(R"(<w t="Label">)")},
        {"unquoted attribute", inLayout(R"(<w t=Label/>)")},
        {"text before the root", "garbage" + inLayout("")},
        {"truncated in a tag", inLayout(R"(<w t="Label"><visible>true</vis)")},
        {"bad entity", inLayout(R"(<w t="Label" c="&#xFFFFFFFFF;"/>)")},
        {"a zero byte", inLayout(std::string(R"(<w t="Label"/>)") + '\0' + "<w/>")},
        {"only a declaration", R"(<?xml version="1.0"?><!-- nothing -->)"},
        {"two root elements", inLayout("") + "<layout/>"},
        {"character data in the root", inLayout(R"(text<w t="Label"/>)")},
        // Missing or repeated elements, wrong shapes.
        {"a widget element without attributes", inLayout("<w/>")},
        {"a nested widget element without attributes", inLayout(R"(<w t="Container"><widgets><w/></widgets></w>)")},
        {"widgets without widget elements", inLayout(R"(<w t="Container"><widgets></widgets></w>)")},
        {"character data in widgets", inLayout(R"(<w t="Container"><widgets>x<w t="Label"/></widgets></w>)")},
        {"a nine-grid with three values", inLayout(R"(<w t="Label"><drawImage on="true"><a>1</a><b>1</b><c>1</c></drawImage></w>)")},
        {"a nine-grid without its flag", inLayout(R"(<w t="Label"><drawImage_client/></w>)")},
        {"a dimension with five values", inLayout(R"(<w t="Label">)" + dim5 + "</w>")},
        {"a dimension with seven values", inLayout(R"(<w t="Label">)" + dim7 + "</w>")},
        {"character data among values", inLayout(R"(<w t="Label"><padding>x<a>1</a><b>1</b><c>1</c><d>1</d><e>1</e><f>1</f></padding></w>)")},
        {"four colours", inLayout(R"(<w t="Label">)" + colors(4) + "</w>")},
        {"six colours", inLayout(R"(<w t="Label">)" + colors(6) + "</w>")},
        {"a grouped colour set with one group",
         inLayout(R"(<w t="Label"><colors><tabBedArea><c rgb="1" a="1"/><c rgb="1" a="1"/><c rgb="1" a="1"/><c rgb="1" a="1"/><c rgb="1" a="1"/></tabBedArea></colors></w>)")},
        {"a colour entry with one attribute", inLayout(R"(<w t="Label"><colors><c a="1"/><c rgb="1" a="1"/><c rgb="1" a="1"/><c rgb="1" a="1"/><c rgb="1" a="1"/></colors></w>)")},
        {"a font with one attribute", inLayout(R"(<w t="Label"><font s="12"/></w>)")},
        {"a font effect with three attributes", inLayout(R"(<w t="Label"><font s="12" r="14"><e a="1" b="1" c="1"/></font></w>)")},
        {"lists without rows", inLayout(R"(<w t="ListBox"><lists s="0"></lists></w>)")},
        {"lists without attributes", inLayout(R"(<w t="ListBox"><lists><r>a</r></lists></w>)")},
        {"alignment without attributes", inLayout(R"(<w t="Label"><alignment/></w>)")},
        {"an image entry without a name", inLayout(R"(<w t="Label"><Images><i/></Images></w>)")},
        {"an image entry with eight values",
         inLayout(R"(<w t="Label"><Images><i n="a.png"><a>1</a><b>1</b><c>1</c><d rgb="1" a="1"/><e>1</e><f>1</f><g>1</g><h>1</h></i></Images></w>)")},
        {"an image entry whose colour has one attribute", inLayout(R"(<w t="Label"><Images><i n="a.png"><a>1</a><b>1</b><c>1</c><d a="1"/></i></Images></w>)")},
        {"tabs with one attribute", inLayout(R"(<w t="TabBedArea"><tabs c="a">)" + kTabGroup + "</tabs></w>")},
        {"tabs without their colour group", inLayout(R"(<w t="TabBedArea"><tabs c="a" w="10"></tabs></w>)")},
        {"tabs with a colour group of four",
         inLayout(R"(<w t="TabBedArea"><tabs c="a" w="10"><g><c rgb="1" a="1"/><c rgb="1" a="1"/><c rgb="1" a="1"/><c rgb="1" a="1"/></g></tabs></w>)")},
        // Numbers out of range.
        {"a huge integer", inLayout(R"(<w t="Label">)" + dimensionWith("99999999999999999999") + "</w>")},
        {"an integer just past the range", inLayout(R"(<w t="Label">)" + dimensionWith("16777217") + "</w>")},
        {"a huge negative integer", inLayout(R"(<w t="Label">)" + dimensionWith("-2147483648") + "</w>")},
        {"a huge attribute integer", inLayout(R"(<w t="Label"><colors><c rgb="1" a="4294967296"/><c rgb="1" a="1"/><c rgb="1" a="1"/><c rgb="1" a="1"/><c rgb="1" a="1"/></colors></w>)")},
        {"a huge number", inLayout(R"(<w t="Label"><Images><i n="a.png"><a>0</a><b>0</b><c>0</c><d rgb="1" a="1"/><e>1e40</e></i></Images></w>)")},
        {"an infinite number", inLayout(R"(<w t="Label"><font s="1" r="1"><e a="inf" b="0" c="0" d="0"/></font></w>)")},
        {"not a number", inLayout(R"(<w t="Label"><font s="1" r="1"><e a="0" b="nan" c="0" d="0"/></font></w>)")},
        {"a huge column count", inLayout(R"(<w t="AdjustContainer"><columns>2000000</columns></w>)")},
        // Deep nesting.
        {"nesting just past the limit", nestedContainers(UiLayoutLoader::kMaxDepth / 2)},
        {"nesting ten thousand deep", nestedContainers(10000)},
        // Values the widgets refuse.
        {"a scroll area without a bar width", inLayout(R"(<w t="ScrollArea"/>)")},
        {"a tabbed area without tabs", inLayout(R"(<w t="TabBedArea"><selectedTab>0</selectedTab></w>)")},
        {"a tabbed area selecting a missing tab",
         inLayout(R"(<w t="TabBedArea"><selectedTab>2</selectedTab><tabs c="a" w="10">)" + kTabGroup + R"(<w t="Label"/></tabs></w>)")},
        {"an adjust container without columns", inLayout(R"(<w t="AdjustContainer"><widgets><w t="Label"/></widgets></w>)")},
        {"an adjust container with negative columns", inLayout(R"(<w t="AdjustContainer"><columns>-3</columns></w>)")},
    };
}

class LayoutMalformedTest : public ::testing::Test, public test::LayoutFixture {};

TEST_F(LayoutMalformedTest, EachFailsCleanlyAndLeavesNothingForTheNextLoad) {
    // The scroll area here brings its own content. Had the container named pending survived the
    // failed load, the scroll area could end up with that instead, which the check for the id rows
    // would show.
    const std::string good = R"(<l><w t="ScrollArea"><actionid>s</actionid><srollbarwidth>3</srollbarwidth>
        <content t="ListBox"><actionid>rows</actionid><lists s="0"><r>x</r></lists></content></w></l>)";
    // Taken before the first load and reused for all cases. That works because the window is
    // emptied at the end of every round.
    const size_t live = Widget::liveWidgetCount();
    int i = 0;
    for (const Malformed& m : corpus()) {
        // Adds the case name to any failure below, since all cases share the same lines of code.
        SCOPED_TRACE(m.name);
        // A new capture for each case keeps the log lines of earlier loads out of the count.
        LogCapture log;
        const std::string name = "bad-" + std::to_string(i++) + ".xml";
        EXPECT_EQ(loadText(m.xml, 0, 0, name), 0);
        const std::vector<std::string> lines = log.take();
        // Fatal because the next line reads the first entry. Exactly one line is wanted, so a
        // fault must not be reported again by an outer level of the loader.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_THAT(lines[0], ::testing::HasSubstr(name));
        EXPECT_FALSE(window.hasChildren());
        EXPECT_EQ(Widget::liveWidgetCount(), live) << "everything built was freed";
        // The button of kBuiltFirst joined the group bad while it was built. The group list
        // outlives a load, so a freed button left in it would be a dangling pointer.
        EXPECT_TRUE(RadioButton::membersOf("bad").empty());

        // The next file loads as if the failed one had never been.
        ASSERT_EQ(loadText(good), 1);
        auto* scroll = findAs<ScrollArea>("s");
        ASSERT_NE(scroll, nullptr);
        ASSERT_NE(scroll->getContent(), nullptr);
        EXPECT_EQ(scroll->getContent()->getId(), "rows");
        // Deletes the good widgets as well. Without this the next case would find children in the
        // window and a higher widget count.
        window.clear(true);
    }
}

TEST_F(LayoutMalformedTest, NestingUpToTheLimitLoads) {
    // The root, then a widget and its widgets element per container level, then the innermost label.
    const int levels = (UiLayoutLoader::kMaxDepth - 1) / 2;
    ASSERT_EQ(loadText(nestedContainers(levels)), 1);
    int depth = 0;
    // Follows the first child downwards. The label ends the walk because it is not a container
    // with children, and it is counted too, hence levels + 1 below.
    for (Widget* w = window.getChildren().front(); w != nullptr; ++depth) {
        auto* c = dynamic_cast<BasicContainer*>(w);
        w = c != nullptr && c->hasChildren() ? c->getChildren().front() : nullptr;
    }
    EXPECT_EQ(depth, levels + 1);
}

TEST_F(LayoutMalformedTest, AFileThatCannotBeReadFailsWithItsName) {
    // The three names stand for three ways to fail: an entry without any bytes, a name the archive
    // does not hold, and a path that leads out of the resource root.
    ASSERT_TRUE(writeArchive({{"ui/empty.xml", ""}}));
    // One capture serves all three names, since each check looks for its own name in the log.
    LogCapture log;
    for (const char* name : {"ui/empty.xml", "ui/absent.xml", "../outside.xml"}) {
        EXPECT_EQ(UiLayoutLoader::getInstance()->loadLayout(&window, name, 0, 0), 0) << name;
        EXPECT_TRUE(log.contains(name)) << name;
    }
    EXPECT_FALSE(window.hasChildren());
}

}  // namespace
}  // namespace gui
