// Buffered input over a reader function and the growable byte buffer.
#include "engine_script/reader.h"

#include <string.h>

#include "engine_script/state.h"

namespace script {

// Serves bytes from blocks that a caller's reader function hands over one at a time. With n
// starting at 0, the first read already goes to the reader, and later reads refill once a block is
// used up.
void initZio(lua_State* L, Zio* z, lua_Reader reader, void* data) {
    z->L = L;
    z->reader = reader;
    z->data = data;
    z->n = 0;
    z->p = nullptr;
}

int fillZio(Zio* z) {
    size_t size;
    const char* buff = z->reader(z->L, z->data, &size);
    if (buff == nullptr || size == 0) {
        // zgetc decrements n even when it is 0, which wraps it to a huge value, so end of input
        // must set it back.
        z->n = 0;
        return EOZ;
    }
    z->n = size - 1;
    z->p = buff;
    return static_cast<unsigned char>(*(z->p++));
}

int lookaheadZio(Zio* z) {
    if (z->n == 0) {
        if (fillZio(z) == EOZ) return EOZ;
        z->n++;  // fillZio consumed the first byte: put it back
        z->p--;
    }
    return static_cast<unsigned char>(*z->p);
}

size_t readZio(Zio* z, void* b, size_t n) {
    while (n) {
        // Past this check z->n is at least 1. With 4 bytes left, a read of 10 copies 4, refills,
        // then goes on for 6.
        if (lookaheadZio(z) == EOZ) return n;
        size_t m = (n <= z->n) ? n : z->n;
        memcpy(b, z->p, m);
        z->n -= m;
        z->p += m;
        b = static_cast<char*>(b) + m;
        n -= m;
    }
    return 0;
}

void resizeBuffer(lua_State* L, Mbuffer* b, size_t size) {
    reallocVector(L, b->buffer, b->buffsize, size);
    b->buffsize = size;
}

char* openSpace(lua_State* L, Mbuffer* b, size_t n) {
    if (n > b->buffsize) {
        if (n < LUA_MINBUFFER) n = LUA_MINBUFFER;
        resizeBuffer(L, b, n);
    }
    return b->buffer;
}

}  // namespace script
