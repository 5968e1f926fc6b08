// The engine window through which the platform's GL view drives the engine: graphics start-up, one
// update and one render per frame forwarded to the game's handlers, and the renderer flush. Game (GL)
// thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine_video/opengl/GameView.h"

class EventHandler;
class GameInput;
class Graphic;
class RenderHandler;

// What the window needs of the system-font text atlas; the text machinery installs it.
class WindowTextServices {
public:
    virtual ~WindowTextServices() = default;
    virtual void startUp() = 0;
    // Empties the atlas and the text cache when the atlas is nearly full.
    virtual void trimIfNearlyFull() = 0;
    virtual void release() = 0;
};
void setWindowTextServices(WindowTextServices* services);

class EGLWindow : public GameView {
public:
    // A window of the drawable's pixel size over the current GL context; null when graphics cannot start.
    static std::unique_ptr<EGLWindow> create(int width, int height);

    ~EGLWindow() override;
    EGLWindow(const EGLWindow&) = delete;
    EGLWindow& operator=(const EGLWindow&) = delete;

    // Graphics start-up; 1 on success, 0 when there is no OpenGL ES 1.x context.
    virtual int init();
    virtual void destroy();
    virtual void afterRender() {}
    virtual void render();
    virtual void update(GameInput* input);
    virtual void idle() {}

    void setRenderHandler(RenderHandler* handler) { renderHandler_ = handler; }
    void setEventHandler(EventHandler* handler) { eventHandler_ = handler; }
    RenderHandler* getRenderHandler() const { return renderHandler_; }
    EventHandler* getEventHandler() const { return eventHandler_; }

    uint16_t getWidth() const { return width_; }
    uint16_t getHeight() const { return height_; }
    Graphic* getGraphic() const { return graphic_.get(); }

protected:
    EGLWindow(int width, int height);

private:
    RenderHandler* renderHandler_ = nullptr;
    EventHandler* eventHandler_ = nullptr;
    uint16_t width_;
    uint16_t height_;
    std::unique_ptr<Graphic> graphic_;
    int pixelWidth_;
    int pixelHeight_;
    bool started_ = false;
};
