// Small conversions shared by the whole interpreter.
#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine_script/calls.h"
#include "engine_script/state.h"
#include "engine_script/stringtable.h"
#include "engine_script/vm.h"

namespace script {

// Holds the shared nil value and the helpers that convert, compare and describe values. The
// numeric ones are pure functions. The string builders work on the stack of L: pushVFString pushes
// the pieces of a message, joins them with concat and leaves one string on top, while chunkId
// writes into the caller's buffer.
const TValue luaO_nilobject_ = {{nullptr}, LUA_TNIL};

// Indexed by tag, so the order must follow the tag values; the last two entries serve the internal
// tags LUA_TPROTO and LUA_TUPVAL.
const char* const kTypeNames[] = {"nil",      "boolean",  "userdata", "number", "string", "table",
                                  "function", "userdata", "thread",   "proto",  "upval"};

// Packs x as a three-bit mantissa with a hidden 8 and an exponent above it, halving with round-up
// so that the decoded size is never too small. 100 goes 50, 25, 13 with e = 3, giving 4 << 3 | 5 =
// 37, and fb2int(37) is 13 << 3 = 104.
int int2fb(unsigned int x) {
    int e = 0;
    while (x >= 16) {
        x = (x + 1) >> 1;
        e++;
    }
    if (x < 8) return static_cast<int>(x);
    return ((e + 1) << 3) | (static_cast<int>(x) - 8);
}

int fb2int(int x) {
    int e = (x >> 3) & 31;
    if (e == 0) return x;
    return ((x & 7) + 8) << (e - 1);
}

// Counts the bits of x - 1, which makes exact powers of two come out right: 8 gives 7, three bits,
// and 9 gives 8, four bits. Zero would wrap around at the decrement.
int ceilLog2(unsigned int x) {
    int l = 0;
    x--;
    while (x >= 256) {
        l += 8;
        x >>= 8;
    }
    while (x > 0) {
        l++;
        x >>= 1;
    }
    return l;
}

bool rawEqualObj(const TValue* t1, const TValue* t2) {
    if (ttype(t1) != ttype(t2)) return false;
    switch (ttype(t1)) {
        case LUA_TNIL:
            return true;
        case LUA_TNUMBER:
            return nvalue(t1) == nvalue(t2);
        case LUA_TBOOLEAN:
            return bvalue(t1) == bvalue(t2);
        case LUA_TLIGHTUSERDATA:
            return pvalue(t1) == pvalue(t2);
        default:
            // Collectable values are equal only if they are the same object; for strings that
            // suffices because they are interned.
            return gcvalue(t1) == gcvalue(t2);
    }
}

lua_Integer number2integer(lua_Number n) {
    if (n != n) return 0;
    constexpr lua_Number lo = static_cast<lua_Number>(PTRDIFF_MIN);
    constexpr lua_Number hi = -lo;  // 2^63, one above the largest value
    if (n <= lo) return PTRDIFF_MIN;
    if (n >= hi) return PTRDIFF_MAX;
    return static_cast<lua_Integer>(n);
}

int number2int(lua_Number n) {
    if (n != n) return 0;
    if (n <= static_cast<lua_Number>(INT_MIN)) return INT_MIN;
    if (n >= static_cast<lua_Number>(INT_MAX)) return INT_MAX;
    // Both int limits are exact as doubles, so the tests above leave only values that fit; the
    // cast drops the fraction, -2.7 giving -2.
    return static_cast<int>(n);
}

namespace {

void pushStr(lua_State* L, const char* str, size_t l) {
    setsvalue(L->top, newLString(L, str, l));
    incrTop(L);
}

}  // namespace

// Each directive adds two pieces, the literal text before it and its value, and the tail adds one.
// "x=%d" with 5 pushes "x=", 5 and "", so n is 3; concat joins them in the lowest slot and the
// other two are popped.
const char* pushVFString(lua_State* L, const char* fmt, va_list argp) {
    int n = 0;
    for (;;) {
        const char* e = strchr(fmt, '%');
        if (e == nullptr) break;
        pushStr(L, fmt, static_cast<size_t>(e - fmt));
        n++;
        switch (e[1]) {
            case 's': {
                const char* s = va_arg(argp, char*);
                if (s == nullptr) s = "(null)";
                pushStr(L, s, strlen(s));
                break;
            }
            case 'c': {
                char buff = static_cast<char>(va_arg(argp, int));
                pushStr(L, &buff, 1);
                break;
            }
            case 'd':
                setnvalue(L->top, va_arg(argp, int));
                incrTop(L);
                break;
            case 'f':
                setnvalue(L->top, va_arg(argp, double));
                incrTop(L);
                break;
            case 'p': {
                char buff[40];
                snprintf(buff, sizeof buff, "%p", va_arg(argp, void*));
                pushStr(L, buff, strlen(buff));
                break;
            }
            case '%':
                pushStr(L, "%", 1);
                break;
            default: {
                char buff[3] = {'%', e[1], '\0'};
                pushStr(L, buff, e[1] ? 2 : 1);
                // A lone % ends the format: moving on by two would step past the terminating zero,
                // so the loop is left without a tail piece.
                if (e[1] == '\0') {
                    fmt = e + 1;
                    n++;
                    goto done;
                }
                break;
            }
        }
        n++;
        fmt = e + 2;
    }
    pushStr(L, fmt, strlen(fmt));
    n++;
done:
    if (n > 1) concat(L, n, static_cast<int>(L->top - L->base) - 1);
    L->top -= n - 1;
    // The bytes belong to the string on the stack top, so the caller must keep it reachable while
    // using them.
    return svalue(L->top - 1);
}

const char* pushFString(lua_State* L, const char* fmt, ...) {
    va_list argp;
    va_start(argp, fmt);
    const char* msg = pushVFString(L, fmt, argp);
    va_end(argp);
    return msg;
}

void chunkId(char* out, const char* source, size_t bufflen) {
    if (*source == '=') {
        strncpy(out, source + 1, bufflen);  // remove first char
        out[bufflen - 1] = '\0';
    } else if (*source == '@') {
        source++;  // skip the at sign
        // Reserves room for the decoration and the zero. With 60 bytes, 52 remain for the name,
        // and a longer one becomes "..." plus its last 52 characters. bufflen is unsigned and must
        // not be smaller than what is subtracted.
        bufflen -= sizeof(" '...' ");
        size_t l = strlen(source);
        strcpy(out, "");
        if (l > bufflen) {
            source += (l - bufflen);  // keep the last part
            strcpy(out, "...");
        }
        strcat(out, source);
    } else {
        size_t len = strcspn(source, "\n\r");  // stop at the first line break
        bufflen -= sizeof(" [string \"...\"] ");
        if (len > bufflen) len = bufflen;
        strcpy(out, "[string \"");
        // Text remains after the cut, either from a line break or from the length limit, so
        // "a=1\nb=2" shows as [string "a=1..."].
        if (source[len] != '\0') {
            strncat(out, source, len);
            strcat(out, "...");
        } else {
            strcat(out, source);
        }
        strcat(out, "\"]");
    }
}

}  // namespace script
