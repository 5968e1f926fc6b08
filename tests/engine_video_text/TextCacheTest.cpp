// The font cache: lookups by text, pixel size, colour and style, stores that keep the first value, and the
// process-wide instance.
#include <gtest/gtest.h>

#include "engine_video/opengl/FontManager.h"
#include "video/GlFixture.h"

namespace {

// Fills the shared FontManager with hand-made entries and checks what its lookups give back. An
// entry's x is its mark: it goes into the region and, plus 10, into the width, so a test can tell
// which entry answered. The fixture destroys the instance before and after a test, so no entries
// or stored sizes pass from one test to the next.
std::unique_ptr<TextTextureEntry> entry(const char* text, int size, uint32_t color, int style, float x) {
    auto e = std::make_unique<TextTextureEntry>();
    e->text = text;
    e->pixelSize = size;
    e->color = color;
    e->style = style;
    e->placement.width = static_cast<int>(x) + 10;
    e->placement.region = {x, 0, 10, 10};
    return e;
}

class TextCacheTest : public ::testing::Test {
protected:
    void SetUp() override { FontManager::destroyInstance(); }
    void TearDown() override { FontManager::destroyInstance(); }
};

TEST_F(TextCacheTest, FindMatchesSizeColourAndStyleFirstEntryFirst) {
    FontManager& fm = FontManager::getInstance();
    fm.add(entry("ok", 16, 0xFFFFFFFF, 0, 1));
    fm.add(entry("ok", 16, 0xFFFF0000, 0, 2));
    fm.add(entry("ok", 16, 0xFFFFFFFF, 0, 3));  // same key as the first: never found
    fm.add(entry("ok", 20, 0xFFFFFFFF, 1, 4));
    fm.add(entry("other", 16, 0xFFFFFFFF, 0, 5));

    struct Case {
        const char* text;
        int size;
        uint32_t color;
        int style;
        float regionX;  // 0: no entry
    };
    const Case cases[] = {
        {"ok", 16, 0xFFFFFFFF, 0, 1}, {"ok", 16, 0xFFFF0000, 0, 2}, {"ok", 20, 0xFFFFFFFF, 1, 4},
        {"ok", 20, 0xFFFFFFFF, 0, 0}, {"ok", 17, 0xFFFFFFFF, 0, 0}, {"other", 16, 0xFFFFFFFF, 0, 5},
        {"o", 16, 0xFFFFFFFF, 0, 0},  {"", 16, 0xFFFFFFFF, 0, 0},
    };
    for (const Case& c : cases) {
        TextPlacement p;
        const bool found = fm.find(c.text, c.size, c.color, c.style, &p);
        EXPECT_EQ(found, c.regionX != 0) << c.text << " " << c.size << " " << std::hex << c.color;
        if (found) {
            EXPECT_EQ(p.region.x, c.regionX) << c.text;
        }
    }
    // The cached width is found by text and size alone.
    EXPECT_EQ(fm.cachedWidth("ok", 16), 11);
    // The only "ok" entry of size 20 has x 4, so its width is 4 + 10 = 14, although its style is
    // 1.
    EXPECT_EQ(fm.cachedWidth("ok", 20), 14);
    EXPECT_EQ(fm.cachedWidth("ok", 12), 0);
    // The duplicate key is stored too: add does not replace or drop it.
    EXPECT_EQ(fm.entryCount(), 5u);
    fm.clear();
    EXPECT_EQ(fm.entryCount(), 0u);
    EXPECT_FALSE(fm.find("ok", 16, 0xFFFFFFFF, 0, nullptr));
}

TEST_F(TextCacheTest, StoresKeepTheFirstValueAndClearKeepsThem) {
    FontManager& fm = FontManager::getInstance();
    EXPECT_EQ(fm.lineHeight(16), 0);
    EXPECT_EQ(fm.descent(16), 0);
    fm.setLineHeight(16, 19);
    // The second value for a size is ignored, so 19 must survive the 40. A height of 0 means that
    // nothing is stored for that exact size.
    fm.setLineHeight(16, 40);
    fm.setDescent(16, 4);
    fm.setDescent(16, 9);
    fm.clear();
    EXPECT_EQ(fm.lineHeight(16), 19);
    EXPECT_EQ(fm.descent(16), 4);
    EXPECT_EQ(fm.lineHeight(17), 0);
}

TEST_F(TextCacheTest, DestroyingTheInstanceLogsAndStartsOver) {
    LogCapture log;
    // The capture must exist before the instance is destroyed, or the destructor's log line would
    // be missed.
    FontManager::getInstance().add(entry("gone", 16, 0xFFFFFFFF, 0, 1));
    FontManager::destroyInstance();
    EXPECT_TRUE(log.contains("~FontManager"));
    EXPECT_EQ(FontManager::getInstance().entryCount(), 0u);
}

}  // namespace
