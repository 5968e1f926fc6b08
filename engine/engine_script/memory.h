// Allocation through the state's allocator. Every object and array of the interpreter is made
// here; a failed allocation throws the memory error, and the state's total follows every change.
#pragma once

#include "engine_script/object.h"

namespace script {

// Reallocates block from osize to nsize bytes (nsize 0 frees). Throws LUA_ERRMEM on failure;
// a failed shrink keeps the old block.
void* reallocBlock(lua_State* L, void* block, size_t osize, size_t nsize);
// Raises "memory allocation error: block too big".
[[noreturn]] void tooBig(lua_State* L);
// Doubles *size (minimum 4, capped at limit); raises "<what>" as a run-time error at the limit.
void* growBlock(lua_State* L, void* block, int* size, size_t elemsize, int limit, const char* what);

template <class T>
T* newVector(lua_State* L, size_t n) {
    if (n + 1 > kMaxSizeT / sizeof(T)) tooBig(L);
    return static_cast<T*>(reallocBlock(L, nullptr, 0, n * sizeof(T)));
}
template <class T>
void reallocVector(lua_State* L, T*& v, size_t oldn, size_t n) {
    if (n + 1 > kMaxSizeT / sizeof(T)) tooBig(L);
    v = static_cast<T*>(reallocBlock(L, v, oldn * sizeof(T), n * sizeof(T)));
}
template <class T>
void freeVector(lua_State* L, T* v, size_t n) {
    reallocBlock(L, v, n * sizeof(T), 0);
}
// Grows v when nelems + 1 > size.
template <class T>
void growVector(lua_State* L, T*& v, int nelems, int& size, int limit, const char* what) {
    if (nelems + 1 > size) v = static_cast<T*>(growBlock(L, v, &size, sizeof(T), limit, what));
}
inline void freeBlock(lua_State* L, void* b, size_t size) {
    reallocBlock(L, b, size, 0);
}

}  // namespace script

namespace script {
// As reallocBlock, but a failure returns null and leaves the block as it was (used by the
// collector, which must not raise errors while it shrinks arrays).
void* tryReallocBlock(lua_State* L, void* block, size_t osize, size_t nsize);
}  // namespace script
