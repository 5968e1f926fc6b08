// Offscreen surface: EGL on Mesa's surfaceless platform, a GLES 1.1 context without any EGL surface, and
// a framebuffer object with a colour renderbuffer standing in for the view's renderbuffer.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

#include "engine_util/WordList.h"
#include "platform/FramebufferFunctions.h"
#include "platform/GlSurface.h"

namespace {

// Every surface shares the one surfaceless display, and terminating it would end the contexts of the
// others: the last surface to go terminates it.
int g_surfacesOnDisplay = 0;

// open() must succeed before the drawing calls. The destructor also cleans up after an open() that
// stopped half way, going by which members are set.
class HeadlessGlSurface : public GlSurface {
public:
    HeadlessGlSurface(int width, int height) : GlSurface(width, height) {}

    ~HeadlessGlSurface() override {
        if (display_ == EGL_NO_DISPLAY) return;
        // Deleting GL names acts on the current context, and another surface's context may be
        // current on this thread.
        if (context_ != EGL_NO_CONTEXT &&
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
            if (framebuffer_) {
                fbo_.bindFramebuffer(GL_FRAMEBUFFER_OES, 0);
                fbo_.deleteFramebuffers(1, &framebuffer_);
            }
            if (renderbuffer_) fbo_.deleteRenderbuffers(1, &renderbuffer_);
        }
        // EGL puts off destroying a context that is still current, so it is released first.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
        // display_ stays set only on a surface that open() has counted, so this decrement always
        // has its increment.
        if (--g_surfacesOnDisplay == 0) eglTerminate(display_);
        eglReleaseThread();
    }

    // A failing step returns at once and leaves what was made so far to the destructor, which runs
    // when createHeadlessGlSurface() drops the object.
    bool open(std::string* error) {
        if (width_ <= 0 || height_ <= 0) return fail(error, "surface size must be positive");
        // Client extensions are asked for without a display, because they tell which platforms a
        // display can be requested for.
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (!listHasWord(clientExtensions, "EGL_MESA_platform_surfaceless")) {
            return fail(error, "EGL_MESA_platform_surfaceless is not available");
        }
        display_ = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY) return fail(error, "eglGetPlatformDisplay failed");
        if (!eglInitialize(display_, nullptr, nullptr)) {
            // Forgetting the display makes the destructor return early, so a surface that was not
            // counted does not lower the count.
            display_ = EGL_NO_DISPLAY;
            return fail(error, "eglInitialize failed");
        }
        ++g_surfacesOnDisplay;
        // Without this extension a context cannot be made current with EGL_NO_SURFACE, as each
        // eglMakeCurrent here does.
        if (!listHasWord(eglQueryString(display_, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
            return fail(error, "EGL_KHR_surfaceless_context is not available");
        }
        if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail(error, "eglBindAPI(EGL_OPENGL_ES_API) failed");
        // Surface type 0 asks for no kind of surface. Left out, it would default to window
        // support, which a surfaceless display's configs may lack.
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_SURFACE_TYPE, 0,
                                           EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // eglChooseConfig can succeed and still match nothing, hence the test of count.
        if (!eglChooseConfig(display_, configAttributes, &config, 1, &count) || count < 1) {
            return fail(error, "no EGL config renders OpenGL ES 1.x");
        }
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttributes);
        if (context_ == EGL_NO_CONTEXT) return fail(error, "eglCreateContext for OpenGL ES 1.1 failed");
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
            return fail(error, "eglMakeCurrent without surface failed");
        }
        // glGetString answers for the current context, so this check has to follow eglMakeCurrent.
        const char* glExtensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        if (!listHasWord(glExtensions, "GL_OES_framebuffer_object") || !fbo_.load()) {
            return fail(error, "GL_OES_framebuffer_object is not available");
        }
        fbo_.genFramebuffers(1, &framebuffer_);
        fbo_.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
        fbo_.genRenderbuffers(1, &renderbuffer_);
        fbo_.bindRenderbuffer(GL_RENDERBUFFER_OES, renderbuffer_);
        fbo_.renderbufferStorage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width_, height_);
        fbo_.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                     renderbuffer_);
        if (fbo_.checkFramebufferStatus(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES) {
            return fail(error, "the framebuffer object is incomplete");
        }
        return true;
    }

    bool makeCurrent() override {
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) return false;
        // The binding belongs to the context's state, and code that ran since may have bound
        // another framebuffer object.
        fbo_.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
        return true;
    }

    void releaseCurrent() override {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }

    // There is nothing to swap, so this waits until GL has carried out the frame's commands.
    void present() override { glFinish(); }

    // No window means no events and no closing, so a FrameDriver without a frame limit goes on
    // until makeCurrent() fails.
    bool pollEvents(GameInput*) override { return true; }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    FramebufferFunctions fbo_;
    GLuint framebuffer_ = 0;
    GLuint renderbuffer_ = 0;
};

}  // namespace

std::unique_ptr<GlSurface> createHeadlessGlSurface(int width, int height, std::string* error) {
    auto surface = std::make_unique<HeadlessGlSurface>(width, height);
    if (!surface->open(error)) return nullptr;
    return surface;
}
