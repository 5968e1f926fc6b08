// The GUI font on the installed CJK system font: measuring, character positions, the drawing route, and
// widgets with Chinese and Latin text drawn on real GLES 1.1 and read back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/SystemFont.h"
#include "engine_video/opengl/SystemText.h"
#include "engine_video/opengl/gles_graphics.h"
#include "gui/gui.h"
#include "gui/uigraphics.h"
#include "gui/uiimagefont.h"
#include "gui/widgets/container.h"
#include "support/gui/pixel_ink.h"
#include "support/gui/recording_graphics.h"
#include "support/gui/text_calls.h"
#include "video/GlFixture.h"

namespace gui {
namespace {

using ::testing::ElementsAre;

constexpr const char* kFontFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
// The font name the game passes ("微软雅黑" in GBK); the font ignores it.
const std::string kGbkName = "\xCE\xA2\xC8\xED\xD1\xC5\xBA\xDA";

// Pins the system font to the installed CJK font so that the figures do not follow fontconfig.
class SystemFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kFontFile)) GTEST_SKIP() << "no " << kFontFile;
        setSystemFontFile(kFontFile);
    }
};

TEST_F(SystemFontTest, StyleSizesAndHeights) {
    FontStyle style;
    EXPECT_EQ(style.getSize(), 16);
    EXPECT_EQ(style.getRowHeight(), 18);
    EXPECT_EQ(style.getLineHeight(), systemFontLineHeight(16));
    EXPECT_GT(style.getLineHeight(), 0);
    EXPECT_EQ(style.getDescent(), systemFontDescent(16));
    EXPECT_GT(style.getDescent(), 0);

    UiImagefont font(kGbkName);
    font.setSize(14);
    font.setRowHeight(16);
    EXPECT_EQ(font.getSize(), 14);
    EXPECT_EQ(font.getRowHeight(), 16);
    EXPECT_EQ(font.getLineHeight(), systemFontLineHeight(14));
    EXPECT_EQ(font.getHeight(), std::max(16, font.getLineHeight()));

    font.setRowHeight(0);
    EXPECT_EQ(font.getHeight(), font.getLineHeight()) << "the line height when the row height is smaller";
    font.setRowHeight(100);
    EXPECT_EQ(font.getHeight(), 100) << "the row height when it is larger";

    font.setSize(256 + 28);
    EXPECT_EQ(font.getSize(), 28) << "sizes keep their low 8 bits";
    EXPECT_GT(font.getLineHeight(), systemFontLineHeight(14));
}

TEST_F(SystemFontTest, WidthsAreTheSystemFontsAtTheFontSize) {
    UiImagefont font;
    font.setSize(14);
    const int small = font.getWidth("中文");
    EXPECT_GT(small, 0);
    EXPECT_EQ(small, measureSystemTextWidth("中文", 14));
    EXPECT_GT(font.getWidth("中文 and Latin"), small);
    EXPECT_EQ(font.getWidth(""), 0);
    font.setSize(28);
    EXPECT_GT(font.getWidth("中文"), small + small / 2) << "twice the size is about twice as wide";
}

TEST_F(SystemFontTest, StringIndexIsTheCharacterWhereTheWidthsReachX) {
    UiImagefont font;
    font.setSize(14);
    const int w = font.getWidth("中");
    const int a = font.getWidth("a");
    ASSERT_GT(w, 0);
    ASSERT_GT(a, 0);
    ASSERT_EQ(font.getWidth("文"), w);
    ASSERT_EQ(font.getWidth("字"), w);
    const std::string cjk = "中文字";  // three characters of three bytes
    struct Case {
        std::string text;
        int x;
        int index;
    } cases[] = {
        {cjk, -5, 0},
        {cjk, 0, 0},
        {cjk, w, 0},
        {cjk, w + w / 2, 3},
        {cjk, 2 * w, 3},
        {cjk, 2 * w + 1, 6},
        {cjk, 3 * w, 6},
        {cjk, 3 * w + 1, 9},
        {"", 5, 0},
        {"a中b", a + 1, 1},
        {"a中b", a + w + 1, 4},
        {"a中b", 1000, 5},
        // A lead byte whose continuation bytes are missing is one character of one byte.
        {"\xE4\xB8", 1000, 2},
        {"\xE4\xB8中", 1000, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font.getStringIndexAt(c.text, c.x), c.index) << c.text << " x " << c.x;
}

TEST_F(SystemFontTest, MalformedTextNeverYieldsAPositionInsideOrPastIt) {
    UiImagefont font;
    font.setSize(14);
    // Lead bytes that claim more bytes than there are, or five to eight bytes.
    for (const std::string& text : {std::string("\xF0\x9F"), std::string("\xFF\xFE\xFD"),
                                    std::string("a\xF8\x80\x80\x80\x80"), std::string("\xE4\xB8\xAD\xE4")}) {
        for (int x = -1; x < 200; x += 3) {
            const int index = font.getStringIndexAt(text, x);
            EXPECT_GE(index, 0);
            EXPECT_LE(index, static_cast<int>(text.size()));
        }
    }
}

// A graphics that hands text back to its font (the base drawText) ends the round trip instead of recursing.
TEST_F(SystemFontTest, DrawStringThroughTheBaseGraphicsDoesNotRecurse) {
    test::RecordingGraphics graphics;
    UiImagefont font;
    graphics.setFont(&font);
    graphics.pushClipArea(Rectangle(0, 0, 100, 100));
    font.drawString(&graphics, "中文", 1, 2, 0);
    graphics.drawText("中文", 1, 2);
    graphics.popClipArea();
    EXPECT_TRUE(graphics.texts("text").empty());
}

class FontDrawTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!std::filesystem::exists(kFontFile)) GTEST_SKIP() << "no " << kFontFile;
        setSystemFontFile(kFontFile);
        graphic.setClip(0, 0, kWidth, kHeight);
        beginFrame();
    }
    void TearDown() override {
        setGraphicTextBackend(nullptr);
        if (!IsSkipped()) endFrame();
        GlTest::TearDown();
    }

    // The system-font text with its atlas, and the font, at size 14 on 16-pixel rows, as every widget's.
    void useSystemText(UiImagefont& font) {
        installSystemText();
        initTextAtlas();
        setTextureLinearFilter(false);
        ASSERT_NE(getTextAtlasRecord(), nullptr);
        font.setSize(14);
        font.setRowHeight(16);
        Widget::setGlobalFont(&font);
    }
    void stopSystemText() {
        Widget::setGlobalFont(nullptr);
        releaseTextAtlas();
        setWindowTextServices(nullptr);
    }

    Graphic graphic{nullptr};
    UiGraphics ui{&graphic};
};

TEST_F(FontDrawTest, DrawStringGoesThroughDrawTextLeftAlignedAtTheWidgetPosition) {
    test::TextCalls text;
    setGraphicTextBackend(&text);
    UiImagefont font;
    font.setSize(20);
    ui.setFont(&font);
    ui.setColor(Color(10, 20, 30, 255));
    ui._beginDraw();
    ui.pushClipArea(Rectangle(10, 20, 100, 100));
    font.drawString(&ui, "中文", 5, 6, 0);
    ui.popClipArea();
    ui._endDraw();
    EXPECT_THAT(text.calls, ElementsAre("text 中文 15,26 a0 s20 FF0A141E"));
}

// The facade's clip commands queued since the frame began, as text.
std::vector<std::string> clipCommands(int from) {
    std::vector<std::string> clips;
    for (int i = from; i < getQueuedCommandCount(); ++i) {
        const RenderCommand& c = *getQueuedCommand(i);
        if (c.kind != kRenderClip) continue;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g,%g,%g,%g", c.x, c.y, c.srcWidth, c.srcHeight);
        clips.emplace_back(buffer);
    }
    return clips;
}

// Text images are drawn whole, so a text that reaches past the clip area is cut by the facade's clip.
TEST_F(FontDrawTest, TextPastTheClipEdgeIsCutByTheFacadeClip) {
    test::TextCalls text;
    setGraphicTextBackend(&text);
    UiImagefont font;
    font.setSize(14);
    font.setRowHeight(16);
    UiImagefont shadowed;
    shadowed.setSize(14);
    shadowed.addShader(0xFF000000u, 0, 0, 40);
    const ViewFactors twice{2, 2, 0, 0};
    struct Case {
        const char* name;
        Font* font;
        const char* text;
        int x, y, alignment;
        const ViewFactors* factors;
        std::vector<std::string> clips;
    } cases[] = {
        {"inside", &font, "中文", 0, 0, Graphics::LEFT, nullptr, {}},
        {"past the right edge",
         &font,
         "中文中文中文中文中文",
         0,
         0,
         Graphics::LEFT,
         nullptr,
         {"10,20,100,50", "0,0,256,256"}},
        {"right-aligned past the left edge",
         &font,
         "中文",
         5,
         0,
         Graphics::RIGHT,
         nullptr,
         {"10,20,100,50", "0,0,256,256"}},
        {"centred inside", &font, "中文", 50, 0, Graphics::CENTER, nullptr, {}},
        {"two lines past the bottom",
         &font,
         "a\nb\nc",
         0,
         20,
         Graphics::LEFT,
         nullptr,
         {"10,20,100,50", "0,0,256,256"}},
        {"shadow copy below the bottom",
         &shadowed,
         "中文",
         0,
         0,
         Graphics::LEFT,
         nullptr,
         {"10,20,100,50", "0,0,256,256"}},
        {"scaled: the clip area is scaled too",
         &font,
         "中文中文中文中文中文",
         0,
         0,
         Graphics::LEFT,
         &twice,
         {"20,40,200,100", "0,0,256,256"}},
        {"no font", nullptr, "abc", 0, 0, Graphics::LEFT, nullptr, {"10,20,100,50", "0,0,256,256"}},
    };
    ui.setColor(Color(255, 255, 255, 255));
    for (const Case& c : cases) {
        ui.setFont(c.font);
        ui._beginDraw();
        ui.pushClipArea(Rectangle(10, 20, 100, 50));
        const int from = getQueuedCommandCount();
        text.calls.clear();
        ui.drawText(c.text, c.x, c.y, c.factors, c.alignment);
        EXPECT_EQ(clipCommands(from), c.clips) << c.name;
        EXPECT_FALSE(text.calls.empty()) << c.name;
        ui.popClipArea();
        ui._endDraw();
    }
}

// Draws its caption in its foreground colour with its font at (2, 2).
class Label : public Widget {
public:
    Label(const std::string& caption, Rectangle dimension, Color color) {
        setCaption(caption);
        setDimension(dimension);
        setForegroundColor(color);
    }
    void draw(Graphics* graphics) override {
        graphics->setColor(getForegroundColor());
        graphics->setFont(getFont());
        graphics->drawText(getCaption(), 2, 2);
    }
};

using test::Box;
using test::inkIn;

// Pixels that are neither of the backgrounds.
int foreignPixelsOutside(const PixelFrame& frame, const std::vector<Box>& allowed) {
    int count = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            bool inside = false;
            for (const Box& b : allowed) inside = inside || b.contains(x, y);
            if (inside) continue;
            const Rgba c = frame.at(x, y);
            if (!(near(c, Rgba{0, 0, 0, 255}, 0) || near(c, Rgba{0, 0, 128, 255}, 0))) ++count;
        }
    }
    return count;
}

// A black top with two dark-blue panels; the first holds a Chinese label, the second a Latin line longer than
// the panel, and a label lies wholly outside its panel. Text shows only inside the label areas that are
// inside their panels.
TEST_F(FontDrawTest, ChineseAndLatinTextInClippedContainers) {
    UiImagefont font(kGbkName);
    useSystemText(font);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GT(font.getWidth("Latin line that runs past the panel"), 110);

    const Color white(255, 255, 255, 255), yellow(255, 255, 0, 255), green(0, 255, 0, 255);
    Container top;
    top.setDimension(Rectangle(0, 0, kWidth, kHeight));
    top.setBaseColor(Color(0, 0, 0, 255));
    Container first, second;
    first.setDimension(Rectangle(20, 20, 120, 40));
    second.setDimension(Rectangle(20, 100, 100, 40));
    for (Container* panel : {&first, &second}) {
        panel->setBaseColor(Color(0, 0, 128, 255));
        top.add(panel);
    }
    Label chinese("中文", Rectangle(10, 10, 100, 24), white);
    Label latin("Latin line that runs past the panel", Rectangle(5, 10, 300, 24), yellow);
    Label hidden("中文 outside", Rectangle(0, 50, 100, 24), green);  // below the second panel
    first.add(&chinese);
    second.add(&latin);
    second.add(&hidden);

    Gui gui;
    gui.setTop(&top);
    gui.setGraphics(&ui);
    ui.setColor(Color(0, 0, 0, 255));
    gui.draw();
    endFrame();
    const PixelFrame& f = frame();

    const Box chineseArea{30, 30, 100, 24};
    const Box latinArea{25, 110, 95, 24};  // cut at the second panel's right edge, x 120
    EXPECT_GT(inkIn(f, chineseArea, {255, 255, 255, 255}), 20) << "the Chinese text is drawn";
    EXPECT_GT(inkIn(f, latinArea, {255, 255, 0, 255}), 20) << "the visible part of the Latin line";
    EXPECT_EQ(inkIn(f, {120, 100, 136, 156}, {255, 255, 0, 255}, 120), 0) << "nothing past the panel's edge";
    EXPECT_EQ(inkIn(f, {0, 0, kWidth, kHeight}, {0, 255, 0, 255}, 120), 0) << "nothing of the hidden label";
    EXPECT_EQ(foreignPixelsOutside(f, {chineseArea, latinArea}), 0);
    EXPECT_EQ(f.at(25, 25), (Rgba{0, 0, 128, 255})) << "the panel around the text";

    beginFrame();  // TearDown ends a frame
    top.clear(false);
    first.clear(false);
    second.clear(false);
    stopSystemText();
}

// Draws its caption like a label, under its draw factors.
class ScaledLabel : public Label {
public:
    using Label::Label;
    void draw(Graphics* graphics) override {
        graphics->setColor(getForegroundColor());
        graphics->setFont(getFont());
        graphics->drawText(getCaption(), 2, 2, getDrawFactors());
    }
};

// A text draw keeps the view factors it was queued with: the widget that drew it may be deleted before the
// flush (the address sanitizer checks that the flush does not read it).
TEST_F(FontDrawTest, QueuedTextOutlivesTheWidgetThatDrewIt) {
    UiImagefont font(kGbkName);
    useSystemText(font);
    ASSERT_FALSE(HasFatalFailure());

    Container top;
    top.setDimension(Rectangle(0, 0, kWidth, kHeight));
    top.setBaseColor(Color(0, 0, 0, 255));
    auto* label = new ScaledLabel("中文", Rectangle(10, 10, 100, 24), Color(255, 255, 255, 255));
    const ViewFactors twice{2, 2, 0, 0};
    label->setViewFactors(&twice);
    top.add(label, true);
    Gui gui;
    gui.setTop(&top);
    gui.setGraphics(&ui);
    gui.draw();
    top.remove(label, true);
    endFrame();
    // The text at (12, 12), doubled about the origin, starts at (24, 24).
    const PixelFrame& f = frame();
    EXPECT_GT(inkIn(f, {24, 24, 80, 40}, {255, 255, 255, 255}), 20) << "the doubled text";
    EXPECT_EQ(inkIn(f, {0, 0, 22, kHeight}, {255, 255, 255, 255}, 120), 0) << "nothing where it was unscaled";

    beginFrame();  // TearDown ends a frame
    stopSystemText();
}

}  // namespace
}  // namespace gui
