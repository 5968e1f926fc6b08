// The drawing facade's own state and what it hands to the text and GUI backends.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/gles_graphics.h"
#include "video/GlFixture.h"

namespace {

// One record serves both backend calls, so a single list keeps their order. The view is held as a
// bare pointer, because the test checks that the caller's own array arrives.
struct TextCall {
    std::string text;
    int x, y;
    uint32_t color;
    int anchor, style, size;
    float dx, dy;
    uint32_t shadow;
    const float* view;
};

class RecordingText : public GraphicTextBackend {
public:
    void drawString(Graphic&, const char* text, int x, int y, uint32_t color, int anchor, int style, int size,
                    const float* view) override {
        calls.push_back({text, x, y, color, anchor, style, size, 0, 0, 0, view});
    }
    void drawShadowed(Graphic&, const char* text, int x, int y, uint32_t color, int anchor, int size,
                      float dx, float dy, uint32_t shadow, const float* view) override {
        // The shadowed call has no style parameter; -1 fills the field and tells such a record
        // from a plain one, whose dx, dy and shadow are 0.
        calls.push_back({text, x, y, color, anchor, -1, size, dx, dy, shadow, view});
    }
    std::vector<TextCall> calls;
};

class RecordingGui : public GraphicGuiBackend {
public:
    bool isClipped() const override { return clipped; }
    void drawGameImage(GameImage* image, const ImageRegion* region, const float* view, int x, int y, bool c,
                       int blend) override {
        ++calls;
        lastImage = image;
        lastRegion = region;
        lastView = view;
        lastX = x;
        lastY = y;
        lastClipped = c;
        lastBlend = blend;
    }
    bool clipped = true;
    int calls = 0;
    GameImage* lastImage = nullptr;
    const ImageRegion* lastRegion = nullptr;
    const float* lastView = nullptr;
    int lastX = 0, lastY = 0, lastBlend = 0;
    bool lastClipped = false;
};

class GraphicFacadeTest : public GlTest {
protected:
    void TearDown() override {
        // The text backend is set through a free function and not on the Graphic, so it would
        // outlast the test. The recorder is a local of the test body and is already destroyed
        // here; the pointer has to be cleared before another test draws text.
        setGraphicTextBackend(nullptr);
        GlTest::TearDown();
    }
    Graphic graphic{nullptr};
};

TEST_F(GraphicFacadeTest, ColourIsKeptInVertexByteOrder) {
    EXPECT_EQ(graphic.getColor(), 0u);
    graphic.setColor(0x11223344);
    EXPECT_EQ(graphic.getColor(), 0x11223344u);
    graphic.fillRect(1, 2, 3, 4);
    // The first shape queues its blend state and then itself. The line and the rectangle below add
    // one command each, at index 2 and 3, because the blend state has not changed.
    ASSERT_EQ(getQueuedCommandCount(), 2);
    const RenderCommand& blend = *getQueuedCommand(0);
    EXPECT_EQ(blend.kind, kRenderBlend);
    EXPECT_EQ(blend.blendSource, static_cast<uint32_t>(GL_SRC_ALPHA));
    EXPECT_EQ(blend.blendDestination, static_cast<uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
    const RenderCommand& fill = *getQueuedCommand(1);
    // setColor takes alpha, red, green, blue from the top byte down. The queue holds red and blue
    // swapped: 0x11223344 becomes 0x11443322, with red 0x22 in the lowest byte.
    EXPECT_EQ(fill.color, 0x11443322u);
    EXPECT_EQ(fill.pixelType, static_cast<uint32_t>(GL_UNSIGNED_BYTE));
    graphic.drawLine(5, 6, 15, 2);
    const RenderCommand& line = *getQueuedCommand(2);
    EXPECT_EQ(line.kind, kRenderLine);
    // A line is stored as start and signed offset: 15 - 5 = 10 and 2 - 6 = -4.
    EXPECT_EQ(line.srcWidth, 10);
    EXPECT_EQ(line.srcHeight, -4);
    graphic.drawRect(10, 20, 30, 40);
    const RenderCommand& rect = *getQueuedCommand(3);
    // The outline moves in by one and shrinks by one: (10, 20, 30, 40) is queued as (11, 21, 29,
    // 39).
    EXPECT_EQ(rect.x, 11);
    EXPECT_EQ(rect.y, 21);
    EXPECT_EQ(rect.srcWidth, 29);
    EXPECT_EQ(rect.srcHeight, 39);
    graphic.drawPoint(1, 1);
    // Still four commands: drawPoint queues nothing.
    EXPECT_EQ(getQueuedCommandCount(), 4);
}

TEST_F(GraphicFacadeTest, TextGoesToTheTextBackendWithTruncatedPositions) {
    RecordingText text;
    setGraphicTextBackend(&text);
    const float view[4] = {1, 1, 0, 0};
    graphic.drawString(nullptr, 0, 0xFFFFFFFF, nullptr, 1, 1);
    graphic.drawString("", 0, 0xFFFFFFFF, nullptr, 1, 1);
    graphic.drawShaderString("", 0, 0xFFFFFFFF, 0xFF000000, nullptr, 1, 1, 0, 1, 1);
    EXPECT_TRUE(text.calls.empty());

    graphic.drawString("abc", 2, 0xFF00FF00, view, 10.9f, -3.7f);
    // Only the low 8 bits of 0x1FF are kept, giving 255, and that size stays with the Graphic. The
    // shadowed string that follows is therefore drawn at 255 too, whatever its own argument 99
    // says.
    graphic.drawSizedString("de", 1, 0xFF0000FF, 0x1FF, 3, nullptr, 5, 6);
    graphic.drawShaderString("fg", 0, 0xFFFFFFFF, 0x80000000, nullptr, 7.5f, 8.5f, 99, 1.5f, 2.5f);
    ASSERT_EQ(text.calls.size(), 3u);
    EXPECT_EQ(text.calls[0].text, "abc");
    EXPECT_EQ(text.calls[0].x, 10);
    // Truncation goes toward zero, so -3.7 gives -3 and not -4.
    EXPECT_EQ(text.calls[0].y, -3);
    EXPECT_EQ(text.calls[0].anchor, 2);
    EXPECT_EQ(text.calls[0].style, 0);
    EXPECT_EQ(text.calls[0].size, 16);
    EXPECT_EQ(text.calls[0].view, view);
    EXPECT_EQ(text.calls[1].size, 0xFF);  // low 8 bits of the size
    EXPECT_EQ(text.calls[1].style, 3);
    EXPECT_EQ(graphic.getFontSize(), 0xFF);
    EXPECT_EQ(text.calls[2].size, 0xFF);
    EXPECT_EQ(text.calls[2].x, 7);
    EXPECT_EQ(text.calls[2].dx, 1.5f);
    EXPECT_EQ(text.calls[2].dy, 2.5f);
    EXPECT_EQ(text.calls[2].shadow, 0x80000000u);
}

TEST_F(GraphicFacadeTest, GameImagesGoToTheGuiBackendOnlyWithARegion) {
    // Made-up addresses are enough here because the recorder only stores and compares them;
    // anything that read through them would crash.
    auto* image = reinterpret_cast<GameImage*>(0x1000);
    auto* region = reinterpret_cast<const ImageRegion*>(0x2000);
    graphic.drawGameImage(image, region, nullptr, 1, 1);  // no GUI graphics yet
    RecordingGui gui;
    graphic.setUiGraphics(&gui);
    graphic.drawGameImage(image, nullptr, nullptr, 1, 1);
    EXPECT_EQ(gui.calls, 0);
    const float view[4] = {2, 2, 0, 0};
    graphic.drawGameImage(image, region, view, 12.8f, 4.2f);
    EXPECT_EQ(gui.calls, 1);
    EXPECT_EQ(gui.lastImage, image);
    EXPECT_EQ(gui.lastRegion, region);
    EXPECT_EQ(gui.lastView, view);
    EXPECT_EQ(gui.lastX, 12);
    EXPECT_EQ(gui.lastY, 4);
    EXPECT_TRUE(gui.lastClipped);
    // The caller passes no blend kind, so 3 is the facade's own choice.
    EXPECT_EQ(gui.lastBlend, 3);
    EXPECT_EQ(getQueuedCommandCount(), 0);
}

}  // namespace
