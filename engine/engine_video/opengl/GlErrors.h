// GL error reporting in the engine's log form, and the extension probe.
#pragma once

#include <cstdint>

// Logs every pending GL error as "OpenGL error 0x%04X in %s %s %d\n" through platformLog.
// Returns the first error code, or 0 when there was none.
uint32_t reportGlError(const char* sourceFile, const char* operation, int line);

// True when the space-separated extension list holds name as a whole word.
bool hasGlExtension(const char* extensionList, const char* name);
