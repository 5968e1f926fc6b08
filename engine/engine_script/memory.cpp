// Allocation through the state's allocator, with the state's byte count.
#include "engine_script/memory.h"

#include "engine_script/calls.h"
#include "engine_script/debug.h"
#include "engine_script/state.h"

namespace script {

// Sends allocation, resizing and freeing through the allocator in GlobalState and keeps totalbytes
// in step. The total moves only after a success, so a throw or a failed null return leaves it
// matching the old block. Callers must pass the exact old size, or the total drifts.
void* reallocBlock(lua_State* L, void* block, size_t osize, size_t nsize) {
    GlobalState* g = G(L);
    void* b = g->frealloc(g->ud, block, osize, nsize);
    if (b == nullptr && nsize > 0) throwStatus(L, LUA_ERRMEM);
    g->totalbytes = (g->totalbytes - osize) + nsize;
    return b;
}

void* tryReallocBlock(lua_State* L, void* block, size_t osize, size_t nsize) {
    GlobalState* g = G(L);
    void* b = g->frealloc(g->ud, block, osize, nsize);
    if (b == nullptr && nsize > 0) return nullptr;
    g->totalbytes = (g->totalbytes - osize) + nsize;
    return b;
}

void tooBig(lua_State* L) {
    runError(L, "memory allocation error: block too big");
}

void* growBlock(lua_State* L, void* block, int* size, size_t elemsize, int limit, const char* what) {
    int newsize;
    // From half the limit on, growth jumps straight to the limit: with limit 200, size 64 becomes
    // 128, then 200, then the error.
    if (*size >= limit / 2) {
        if (*size >= limit) runError(L, "%s", what);
        newsize = limit;
    } else {
        newsize = *size * 2;
        if (newsize < 4) newsize = 4;
    }
    if (static_cast<size_t>(newsize) + 1 > kMaxSizeT / elemsize) tooBig(L);
    // If this throws, *size still describes the old block.
    void* nb = reallocBlock(L, block, static_cast<size_t>(*size) * elemsize,
                            static_cast<size_t>(newsize) * elemsize);
    *size = newsize;
    return nb;
}

}  // namespace script
