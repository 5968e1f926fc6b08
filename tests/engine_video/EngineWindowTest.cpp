// The engine window: start-up on a GL context, frame order and forwarding to the game's handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_util/GameInput.h"
#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/EventHandler.h"
#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/RenderHandler.h"
#include "engine_video/opengl/gles_graphics.h"
#include "video/GlFixture.h"

namespace {

using Trace = std::vector<std::string>;

// Stands in for the game on both handler interfaces. It writes into the same trace vector as
// RecordingText, so a single list shows the order of calls across the two objects.
class RecordingHandlers : public RenderHandler, public EventHandler {
public:
    RecordingHandlers(Trace& trace, EGLWindow& window) : trace_(trace), window_(window) {}
    void render() override {
        trace_.push_back("render");
        Graphic* g = window_.getGraphic();
        g->setColor(0xFFFF0000);
        g->fillRect(0, 0, 16, 16);
        // Read inside the callback, while the window has not yet flushed. A count above zero here
        // and zero after window->render() shows that drawing is queued first and sent afterwards.
        queued = getQueuedCommandCount();
    }
    void onEvent(GameInput* input) override {
        trace_.push_back("event");
        received = input;
    }
    GameInput* received = nullptr;
    int queued = 0;

private:
    Trace& trace_;
    EGLWindow& window_;
};

class RecordingText : public WindowTextServices {
public:
    explicit RecordingText(Trace& trace) : trace_(trace) {}
    void startUp() override { trace_.push_back("text start"); }
    void trimIfNearlyFull() override { trace_.push_back("trim"); }
    void release() override { trace_.push_back("text release"); }

private:
    Trace& trace_;
};

class EngineWindowTest : public GlTest {};

TEST_F(EngineWindowTest, WindowWithoutHandlersRendersBlack) {
    LogCapture log;
    auto window = EGLWindow::create(kWidth, kHeight);
    ASSERT_TRUE(window);
    EXPECT_TRUE(log.contains("eglwin initView success"));
    EXPECT_TRUE(log.contains("GameClient: GL_VERSION:    OpenGL ES-CM 1.1"));
    EXPECT_TRUE(log.contains("bIsSupportPVRTC = "));
    EXPECT_EQ(window->getWidth(), kWidth);
    ASSERT_NE(window->getGraphic(), nullptr);
    EXPECT_EQ(window->getGraphic()->getClip().width, kWidth);
    EXPECT_EQ(window->getGraphic()->getClip().height, kHeight);

    // Leftovers of an earlier frame are cleared.
    window->getGraphic()->setColor(0xFFFFFFFF);
    window->getGraphic()->fillRect(0, 0, kWidth, kHeight);
    flushRenderCommands();
    GameInput input;
    window->update(&input);  // no event handler: ignored
    window->render();
    const PixelFrame f = readFrame();
    EXPECT_EQ(f.at(0, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(f.at(200, 100), (Rgba{0, 0, 0, 255}));
    // The white fill was flushed before render(), so zero means that the black came without a draw
    // call and that the earlier fill is no longer counted.
    EXPECT_EQ(getDrawCallCount(), 0);

    window.reset();
    EXPECT_TRUE(log.contains("destroy EGLWindow destroy EGLWindow"));
}

TEST_F(EngineWindowTest, FrameForwardsInputThenTrimsTheAtlasThenRendersThenFlushes) {
    Trace trace;
    RecordingText text(trace);
    setWindowTextServices(&text);
    {
        // The inner scope destroys the window while the text services are still set. With
        // setWindowTextServices(nullptr) first, "text release" could not reach the trace.
        auto window = EGLWindow::create(kWidth, kHeight);
        ASSERT_TRUE(window);
        RecordingHandlers handlers(trace, *window);
        window->setRenderHandler(&handlers);
        window->setEventHandler(&handlers);
        GameInput input;
        window->update(&input);
        window->render();
        EXPECT_EQ(handlers.received, &input);
        EXPECT_GT(handlers.queued, 0);
        EXPECT_EQ(getQueuedCommandCount(), 0);
        // The handler's rectangle covers pixels 0 to 15 on both axes, so (8, 8) is red and (20,
        // 20) keeps the cleared black.
        EXPECT_EQ(readFrame().at(8, 8), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(readFrame().at(20, 20), (Rgba{0, 0, 0, 255}));
    }
    setWindowTextServices(nullptr);
    EXPECT_EQ(trace, (Trace{"text start", "event", "trim", "render", "text release"}));
}

TEST_F(EngineWindowTest, CreateFailsWithoutAGlContext) {
    LogCapture log;
    surface()->releaseCurrent();
    EXPECT_EQ(EGLWindow::create(kWidth, kHeight), nullptr);
    // The context must be current again before the size checks below; otherwise they would fail
    // for the same reason as the first create() and prove nothing.
    ASSERT_TRUE(surface()->makeCurrent());
    EXPECT_FALSE(log.contains("eglwin initView success"));
    // With a context in place, only the sizes can make these two return null: a zero width and a
    // height of 70000.
    EXPECT_EQ(EGLWindow::create(0, kHeight), nullptr);
    EXPECT_EQ(EGLWindow::create(kWidth, 70000), nullptr);
}

}  // namespace
