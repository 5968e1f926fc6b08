#include "engine_video/opengl/GlErrors.h"

#include <GLES/gl.h>

#include "engine_util/PlatformServices.h"
#include "engine_util/WordList.h"

uint32_t reportGlError(const char* sourceFile, const char* operation, int line) {
    uint32_t first = 0;
    // A context keeps at most one flag per error kind; the bound guards against a lost context.
    for (int i = 0; i < 16; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) break;
        if (first == 0) first = error;
        platformLog("OpenGL error 0x%04X in %s %s %d\n", error, sourceFile, operation, line);
    }
    return first;
}

bool hasGlExtension(const char* list, const char* name) {
    return listHasWord(list, name);
}
