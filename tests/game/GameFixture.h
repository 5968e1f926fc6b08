// The game object over a test-built archive and an engine window on the headless GL surface.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ScriptEval.h"
#include "engine_res/ResSettings.h"
#include "engine_util/Clock.h"
#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/gles_graphics.h"
#include "game/MainGameV2.h"
#include "game/ScriptFiles.h"
#include "game/TaskQueue.h"
#include "platform/FrameDriver.h"
#include "video/GlFixture.h"

// Whole frames of the engine window, for the frame driver.
class WindowClient : public FrameClient {
public:
    explicit WindowClient(EGLWindow& window) : window_(window) {}
    void update(GameInput* input) override { window_.update(input); }
    void render() override { window_.render(); }

private:
    EGLWindow& window_;
};

// A tick source the tests move by hand.
struct FakeClock {
    static inline uint32_t now = 1000;
    static uint32_t read() { return now; }
};

class GameTest : public GlTest {
protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        // The software rasteriser's own threads are not instrumented; one thread keeps the checker on ours.
        setenv("LP_NUM_THREADS", "0", 0);
#endif
        // The game opens the audio engine; the tests hear nothing (a test may choose another output
        // before the first engine of the process is opened).
        setenv("ALSOFT_DRIVERS", "null", 0);
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        clearPostedTasks();
    }

    void TearDown() override {
        MainGameV2::destroyInstance();
        window.reset();
        clearPostedTasks();
        setTickSource(nullptr);
        setDebugClient(false);
        setLoadOldVersion(false);
        setRendererDebugClient(true);
        GlTest::TearDown();
    }

    // Starts the game; "config" gets the recorder in front of it.
    MainGameV2& start(const std::string& config, const std::string& game) {
        archive.module("config", kRecorder + config).module("game", game);
        env.install(archive);
        window = EGLWindow::create(kWidth, kHeight);
        EXPECT_TRUE(window);
        MainGameV2* instance = MainGameV2::getInstance(window.get());
        EXPECT_TRUE(instance);
        return *instance;
    }

    MainGameV2& game() { return *MainGameV2::getInstance(nullptr); }
    // Runs code in the game's state ("" once the game has gone).
    std::string run(const std::string& code) {
        MainGameV2* instance = MainGameV2::getInstance(nullptr);
        return instance && instance->scripts().state() ? evaluate(instance->scripts().state(), code) : "";
    }
    std::string seen(const std::string& name) { return run("return seen['" + name + "']"); }
    std::string trace() { return run("return table.concat(trace, ',')"); }
    void note(const std::string& text) { run("note('" + text + "')"); }
    // One frame the way the engine window runs it, without the flush, so that queued commands can be read.
    void frame() { game().render(); }
    // One whole frame through the window.
    void windowFrame(GameInput* input = nullptr) {
        window->update(input);
        window->render();
    }

    testgame::ScriptEnvironment env;
    testgame::ScriptArchive archive;
    std::unique_ptr<EGLWindow> window;
};
