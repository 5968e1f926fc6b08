// Bounded random mutations of well-formed layouts fed to the loader: nothing may crash or read outside
// the bytes (the sanitizer builds check that), a load builds the whole file or nothing, and no widget is
// left behind by a load that failed.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gui/uilayoutloader.h"
#include "gui/widgets/radiobutton.h"
#include "log/LogCapture.h"
#include "support/gui/layout_fixture.h"
#include "support/gui/layout_samples.h"

namespace gui {
namespace {

// Pieces the mutations insert: markup of the format, numbers at and past the limits, and broken
// markup.
const char* const kTokens[] = {
    R"(<w t="Container"><widgets>)", "</widgets></w>", R"(<w t="ScrollArea">)", R"(<w t="TabBedArea">)",
    R"(<w t="AdjustContainer">)", R"(<content t="Container">)", "<content/>", "<widgets>", "</widgets>",
    "<dimension>", "</dimension>", "<colors>", "<tabBedArea>", "<tabs c=\"a\" w=\"1\" i=\"0\">", "</tabs>",
    "<lists s=\"1\">", "<Images>", "<i n=\"panel.png\">", "<font s=\"1\" r=\"2\">", "<padding>", "<columns>",
    "<srollbarwidth>", "<selectedTab>", "<drawImage on=\"true\">", "<c rgb=\"FF\" a=\"1\"/>", "<x>1</x>",
    "16777216", "16777217", "-16777216", "99999999999", "1e38", "nan", "inf", "-1", "0", "true", "\"", "'",
    "&amp;", "&#x10FFFF;", "&#", "<![CDATA[", "]]>", "<!--", "-->", "<?", "?>", "<!DOCTYPE x [", "]>", "<", ">",
    "/>", "</",
    "",  // a zero byte
};

// The element whose start tag begins at a '<' at or after from: [begin, end) of the whole element, or
// begin == end when there is none.
std::pair<size_t, size_t> elementAt(const std::string& s, size_t from) {
    size_t begin = s.find('<', from);
    while (begin != std::string::npos && begin + 1 < s.size() && (s[begin + 1] == '/' || s[begin + 1] == '!' || s[begin + 1] == '?'))
        begin = s.find('<', begin + 1);
    if (begin == std::string::npos) return {0, 0};
    int depth = 0;
    for (size_t i = begin; i < s.size(); ++i) {
        if (s[i] != '<') continue;
        const size_t close = s.find('>', i);
        if (close == std::string::npos) break;
        if (s[i + 1] == '/') {
            --depth;
        } else if (s[close - 1] != '/') {
            ++depth;
        }
        if (depth == 0) return {begin, close + 1};
        i = close;
    }
    return {0, 0};
}

// A place just after a tag.
size_t tagBoundary(std::mt19937& rng, const std::string& s) {
    const size_t at = s.find('>', s.empty() ? 0 : rng() % s.size());
    return at == std::string::npos ? s.size() : at + 1;
}

std::string mutate(std::mt19937& rng, const std::vector<std::string>& seeds) {
    std::string s = seeds[rng() % seeds.size()];
    const int steps = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < steps && !s.empty(); ++k) {
        const size_t at = rng() % (s.size() + 1);
        const std::string token = kTokens[rng() % std::size(kTokens)];
        switch (rng() % 10) {
            case 0:  // flip a bit
                s[at % s.size()] ^= static_cast<char>(1u << (rng() % 8));
                break;
            case 1:  // cut a run, or the rest
                s.erase(at, rng() % 2 ? 1 + rng() % 40 : std::string::npos);
                break;
            case 2: {  // repeat a run, many times now and then (deep or wide files)
                const std::string run = s.substr(at, 1 + rng() % 80);
                const int times = rng() % 8 == 0 ? 200 : 1 + static_cast<int>(rng() % 3);
                std::string many;
                for (int t = 0; t < times; ++t) many += run;
                s.insert(at, many);
                break;
            }
            case 3:  // a token at a tag boundary, or anywhere
                s.insert(rng() % 2 ? tagBoundary(rng, s) : at, token.empty() ? std::string(1, '\0') : token);
                break;
            case 4: {  // a value or an attribute replaced by a token
                const size_t open = s.find_first_of(">\"", at);
                if (open == std::string::npos) break;
                const size_t close = s.find_first_of(s[open] == '>' ? "<" : "\"", open + 1);
                if (close == std::string::npos) break;
                s.replace(open + 1, close - open - 1, token);
                break;
            }
            case 5:
            case 6: {  // an element repeated in place or copied elsewhere
                const auto [begin, end] = elementAt(s, at);
                if (begin == end) break;
                const std::string element = s.substr(begin, end - begin);
                const int times = rng() % 6 == 0 ? 20 : 1;
                for (int t = 0; t < times; ++t) s.insert(rng() % 2 ? end : tagBoundary(rng, s), element);
                break;
            }
            case 7: {  // an element removed
                const auto [begin, end] = elementAt(s, at);
                s.erase(begin, end - begin);
                break;
            }
            default: {  // an element of another seed put in
                const std::string& other = seeds[rng() % seeds.size()];
                const auto [begin, end] = elementAt(other, rng() % other.size());
                s.insert(tagBoundary(rng, s), other.substr(begin, end - begin));
                break;
            }
        }
    }
    return s;
}

class LayoutFuzzTest : public ::testing::Test, public test::LayoutFixture {};

TEST_F(LayoutFuzzTest, MutatedLayoutsLoadWholeOrNotAtAll) {
    ASSERT_TRUE(writeArchive({}));
    const std::vector<std::string> seeds = test::layoutSamples();
    LogCapture log;
    const size_t live = Widget::liveWidgetCount();
    std::mt19937 rng(20240517);
    int loaded = 0;
    int failed = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string xml = mutate(rng, seeds);
        const int result = loadText(xml, static_cast<int>(rng() % 2000) - 1000, 7, "fuzz.xml");
        const bool refused = log.contains("UiLayoutLoader:");
        log.clear();
        if (refused) {
            ++failed;
            ASSERT_EQ(result, 0);
            ASSERT_FALSE(window.hasChildren()) << "a failed load adds nothing";
            ASSERT_EQ(Widget::liveWidgetCount(), live) << "a failed load frees what it built";
        } else {
            loaded += result;
        }
        window.clear(true);
        ASSERT_EQ(Widget::liveWidgetCount(), live);
        for (const char* group : {"g1", "g2"}) ASSERT_TRUE(RadioButton::membersOf(group).empty()) << group;
    }
    // Both outcomes are exercised.
    EXPECT_GT(loaded, 2000);
    EXPECT_GT(failed, 2000);
}

}  // namespace
}  // namespace gui
