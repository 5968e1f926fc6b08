/*
 * Draws into a texture through the OES framebuffer extension, whose functions are looked up at run
 * time. The lookup happens once and its outcome is shared by every TextureFramebuffer. create
 * makes a texture with power-of-two sides and attaches it to a new framebuffer, bind selects that
 * framebuffer again, and destroy releases both. The GL calls need a current context.
 */
#include "platform/TextureFramebuffer.h"

#include <EGL/egl.h>

#include "platform/FramebufferFunctions.h"

bool FramebufferFunctions::load() {
    genFramebuffers =
        reinterpret_cast<PFNGLGENFRAMEBUFFERSOESPROC>(eglGetProcAddress("glGenFramebuffersOES"));
    deleteFramebuffers =
        reinterpret_cast<PFNGLDELETEFRAMEBUFFERSOESPROC>(eglGetProcAddress("glDeleteFramebuffersOES"));
    bindFramebuffer =
        reinterpret_cast<PFNGLBINDFRAMEBUFFEROESPROC>(eglGetProcAddress("glBindFramebufferOES"));
    genRenderbuffers =
        reinterpret_cast<PFNGLGENRENDERBUFFERSOESPROC>(eglGetProcAddress("glGenRenderbuffersOES"));
    deleteRenderbuffers =
        reinterpret_cast<PFNGLDELETERENDERBUFFERSOESPROC>(eglGetProcAddress("glDeleteRenderbuffersOES"));
    bindRenderbuffer =
        reinterpret_cast<PFNGLBINDRENDERBUFFEROESPROC>(eglGetProcAddress("glBindRenderbufferOES"));
    renderbufferStorage =
        reinterpret_cast<PFNGLRENDERBUFFERSTORAGEOESPROC>(eglGetProcAddress("glRenderbufferStorageOES"));
    framebufferRenderbuffer = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFEROESPROC>(
        eglGetProcAddress("glFramebufferRenderbufferOES"));
    checkFramebufferStatus = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSOESPROC>(
        eglGetProcAddress("glCheckFramebufferStatusOES"));
    framebufferTexture2D = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DOESPROC>(
        eglGetProcAddress("glFramebufferTexture2DOES"));
    // One missing function fails the whole load, so callers test a single pointer instead of ten.
    return genFramebuffers && deleteFramebuffers && bindFramebuffer && genRenderbuffers &&
           deleteRenderbuffers && bindRenderbuffer && renderbufferStorage && framebufferRenderbuffer &&
           checkFramebufferStatus && framebufferTexture2D;
}

const FramebufferFunctions* framebufferFunctions() {
    // The static initialiser runs once, so a failed load stays null for the rest of the process.
    // The table is static too, since its address is handed out.
    static const FramebufferFunctions* functions = [] {
        static FramebufferFunctions f;
        return f.load() ? &f : nullptr;
    }();
    return functions;
}

// The smallest power of two that holds pixels, at most 16384: 480 gives 512, 512 stays 512, and 0
// or less gives 1.
int textureSideFor(int pixels) {
    int side = 1;
    while (side < pixels && side < (1 << 14)) side <<= 1;
    return side;
}

uint32_t createLinearTexture(int texWidth, int texHeight) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The null pointer allocates storage with undefined contents, so something must be drawn
    // before it is shown. The texture is still bound on return.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texWidth, texHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    return name;
}

TextureFramebuffer::~TextureFramebuffer() {
    destroy();
}

uint32_t TextureFramebuffer::create(int width, int height) {
    // Releases what an earlier create made, so the same object can be used again for a new size.
    destroy();
    const FramebufferFunctions* f = framebufferFunctions();
    // Here 0 means that nothing was made; otherwise the result is the framebuffer status, which
    // the caller compares with the complete value.
    if (!f || width <= 0 || height <= 0) return 0;
    width_ = width;
    height_ = height;
    texWidth_ = textureSideFor(width);
    texHeight_ = textureSideFor(height);
    GLint previousTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    texture_ = createLinearTexture(texWidth_, texHeight_);
    // Shown pixel for pixel, the picture needs no filtering.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The caller's texture goes back only after the filters are set, as those calls act on the
    // bound texture. The framebuffer binding is not put back: the new one stays bound.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    f->genFramebuffers(1, &framebuffer_);
    f->bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
    f->framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture_, 0);
    return f->checkFramebufferStatus(GL_FRAMEBUFFER_OES);
}

void TextureFramebuffer::destroy() {
    const FramebufferFunctions* f = framebufferFunctions();
    if (framebuffer_ && f) f->deleteFramebuffers(1, &framebuffer_);
    if (texture_) glDeleteTextures(1, &texture_);
    // Zeroed names make a second destroy harmless and turn bind into a no-op until the next
    // create.
    framebuffer_ = 0;
    texture_ = 0;
    width_ = height_ = texWidth_ = texHeight_ = 0;
}

void TextureFramebuffer::bind() const {
    const FramebufferFunctions* f = framebufferFunctions();
    if (f && framebuffer_) f->bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
}
