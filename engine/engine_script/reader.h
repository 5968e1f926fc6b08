// Buffered input over a lua_Reader (used by the lexer and the chunk reader) and the growable
// byte buffer that the lexer and the chunk reader use per load.
#pragma once

#include "engine_script/memory.h"

namespace script {

constexpr int EOZ = -1;  // end of stream

struct Zio {
    size_t n;       // bytes still unread
    const char* p;  // current position in the block
    lua_Reader reader;
    void* data;  // reader's data
    lua_State* L;
};

void initZio(lua_State* L, Zio* z, lua_Reader reader, void* data);
// Refills from the reader and returns the next byte, or EOZ.
int fillZio(Zio* z);
inline int zgetc(Zio* z) {
    return (z->n-- > 0) ? static_cast<unsigned char>(*z->p++) : fillZio(z);
}
// Next byte without consuming it, or EOZ.
int lookaheadZio(Zio* z);
// Reads n bytes into b; returns the number of bytes missing (0 when all were read).
size_t readZio(Zio* z, void* b, size_t n);

struct Mbuffer {
    char* buffer = nullptr;
    size_t n = 0;
    size_t buffsize = 0;
};

inline void resetBuffer(Mbuffer* b) {
    b->n = 0;
}
void resizeBuffer(lua_State* L, Mbuffer* b, size_t size);
inline void freeBuffer(lua_State* L, Mbuffer* b) {
    resizeBuffer(L, b, 0);
}
// Makes sure the buffer holds at least n bytes (minimum 32) and returns it.
char* openSpace(lua_State* L, Mbuffer* b, size_t n);

}  // namespace script
