// Whole-file writes that a crash cannot leave half done: the bytes go to a temporary file beside the
// target, which is flushed to disk and then renamed over the target. Any thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// Writes bytes as the whole content of path with the given mode. On failure the target keeps its
// old content, the temporary file is removed, and error (when given) says why.
bool writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0600,
                         std::string* error = nullptr);

// The temporary files of path start with this prefix in the same directory; a reader may remove
// leftovers of an interrupted write.
std::string atomicTemporaryPrefix(const std::string& path);
// Removes leftover temporary files of path. Returns how many were removed.
int removeAtomicLeftovers(const std::string& path);

// Test seam: called with the temporary file's path after its bytes are on disk and before the
// rename. Null (the default) calls nothing.
using AtomicWriteHook = void (*)(const char* temporaryPath);
void setAtomicWriteHookForTesting(AtomicWriteHook hook);
