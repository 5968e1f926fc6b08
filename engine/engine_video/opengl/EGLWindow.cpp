/*
 * Sets up drawing on the OpenGL ES context that is already current, runs each frame and takes
 * everything down again. A window comes from create, which returns it only after init has
 * succeeded. From then on render frames the installed render handler's work and update passes
 * input to the event handler; both handlers may be absent.
 */
#include "engine_video/opengl/EGLWindow.h"

#include <GLES/gl.h>

#include <cstring>

#include "engine_util/PlatformServices.h"
#include "engine_video/opengl/EventHandler.h"
#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/RenderHandler.h"
#include "engine_video/opengl/gles_graphics.h"

namespace {
WindowTextServices* g_textServices = nullptr;
}

// Only the pointer is kept, so the services must outlive their use by the window. Install them
// before create, or startUp is not called for them.
void setWindowTextServices(WindowTextServices* services) {
    g_textServices = services;
}

EGLWindow::EGLWindow(int width, int height)
    : width_(static_cast<uint16_t>(width)),
      height_(static_cast<uint16_t>(height)),
      pixelWidth_(width),
      pixelHeight_(height) {}

std::unique_ptr<EGLWindow> EGLWindow::create(int width, int height) {
    // The upper limit is what the 16-bit width_ and height_ can hold.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) {
        platformLog("eglwin bad size %dx%d\n", width, height);
        return nullptr;
    }
    std::unique_ptr<EGLWindow> window(new EGLWindow(width, height));
    if (window->init() != 1) {
        window->destroy();
        return nullptr;
    }
    platformLog("eglwin initView success");
    return window;
}

EGLWindow::~EGLWindow() {
    destroy();
}

int EGLWindow::init() {
    // Without a current OpenGL ES 1.x context nothing could be drawn.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Compares the first 15 characters, so "OpenGL ES-CM 1.1" passes and "OpenGL ES 2.0" does not.
    if (!version || std::strncmp(version, "OpenGL ES-CM 1.", 15) != 0) {
        platformLog("eglwin no OpenGL ES 1.x context (%s)\n", version ? version : "none");
        return 0;
    }
    InitGraphics(pixelWidth_, pixelHeight_, 1);
    if (g_textServices) g_textServices->startUp();
    graphic_ = graphicNew(this);
    started_ = true;
    return 1;
}

// Does its work once per successful init: started_ is cleared first, so the destructor after an
// explicit call, or a call after a failed init, has no effect.
void EGLWindow::destroy() {
    if (!started_) return;
    started_ = false;
    freeRenderBuffers();
    if (g_textServices) g_textServices->release();
    graphic_.reset();
    platformLog("destroy EGLWindow destroy EGLWindow");
}

// The order matters: the screen is cleared and the text services trimmed before the handler draws,
// and the flush follows so that it covers the handler's commands.
void EGLWindow::render() {
    clearScreen(1);
    if (g_textServices) g_textServices->trimIfNearlyFull();
    if (renderHandler_) renderHandler_->render();
    flushRenderCommands();
    afterRender();
}

void EGLWindow::update(GameInput* input) {
    if (eventHandler_) eventHandler_->onEvent(input);
}
