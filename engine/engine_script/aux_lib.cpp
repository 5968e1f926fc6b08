// Auxiliary library over the public C API.
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "engine_script/aux_lib.h"
#include "engine_script/block_pool.h"
#include "engine_script/lauxlib.h"

namespace {

// Builds argument checks, error messages, library registration, string buffers, references and
// chunk loading out of the public stack calls. Check functions return the converted argument or
// end in luaL_error, which prefixes the source position and does not return. A buffer starts in
// its inline array and moves to a userdata box on the stack when it outgrows it, so stack use
// around it must stay balanced. References are integer keys whose freed slots form a list inside
// the table itself. Files and memory blocks are both fed to lua_load through small reader
// callbacks.
constexpr int kFreeList = 0;       // slot of the reference free list

// Pseudo-indices do not depend on the stack top, so they need no adjusting after a push.
bool isPseudo(int i) {
    return i <= LUA_REGISTRYINDEX;
}

// Turns a relative index into one that survives pushes: with five values, -1 becomes 5.
int absIndex(lua_State* L, int i) {
    return (i > 0 || isPseudo(i)) ? i : lua_gettop(L) + i + 1;
}

int tagError(lua_State* L, int narg, int tag) {
    return luaL_typerror(L, narg, lua_typename(L, tag));
}

}  // namespace

LUALIB_API int luaL_argerror(lua_State* L, int narg, const char* extramsg) {
    lua_Debug ar;
    // Without an active function there is no name to report.
    if (!lua_getstack(L, 0, &ar)) return luaL_error(L, "bad argument #%d (%s)", narg, extramsg);
    lua_getinfo(L, "n", &ar);
    // In a method call self is argument 1 on the stack but not in the source. For obj:f(x) a bad x
    // arrives as 2 and is reported as 1; a bad self becomes 0 and gets its own message.
    if (ar.namewhat != nullptr && strcmp(ar.namewhat, "method") == 0) {
        narg--;
        if (narg == 0)
            return luaL_error(L, "calling '%s' on bad self (%s)", ar.name ? ar.name : "?", extramsg);
    }
    if (ar.name == nullptr) ar.name = "?";
    return luaL_error(L, "bad argument #%d to '%s' (%s)", narg, ar.name, extramsg);
}

LUALIB_API int luaL_typerror(lua_State* L, int narg, const char* tname) {
    const char* msg = lua_pushfstring(L, "%s expected, got %s", tname, luaL_typename(L, narg));
    return luaL_argerror(L, narg, msg);
}

// Pushes exactly one string, so callers can concatenate without checking. It is empty when the
// level has no current line, as with C functions.
LUALIB_API void luaL_where(lua_State* L, int level) {
    lua_Debug ar;
    if (lua_getstack(L, level, &ar)) {
        lua_getinfo(L, "Sl", &ar);
        if (ar.currentline > 0) {
            lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
            return;
        }
    }
    lua_pushliteral(L, "");
}

LUALIB_API int luaL_error(lua_State* L, const char* fmt, ...) {
    va_list argp;
    va_start(argp, fmt);
    // Pushed before the message so that the position comes first when the two are joined. Level 1
    // is the function that called the one raising the error.
    luaL_where(L, 1);
    lua_pushvfstring(L, fmt, argp);
    va_end(argp);
    lua_concat(L, 2);
    return lua_error(L);
}

LUALIB_API int luaL_checkoption(lua_State* L, int narg, const char* def, const char* const lst[]) {
    // A null def makes the argument mandatory.
    const char* name = def ? luaL_optstring(L, narg, def) : luaL_checkstring(L, narg);
    // The list ends with a null entry, and the result is the position counted from 0.
    for (int i = 0; lst[i]; i++)
        if (strcmp(lst[i], name) == 0) return i;
    return luaL_argerror(L, narg, lua_pushfstring(L, "invalid option '%s'", name));
}

LUALIB_API int luaL_newmetatable(lua_State* L, const char* tname) {
    lua_getfield(L, LUA_REGISTRYINDEX, tname);
    if (!lua_isnil(L, -1)) return 0;  // name already in use; leave its table on the stack
    lua_pop(L, 1);
    lua_newtable(L);
    // The extra copy is consumed by lua_setfield, leaving the table on the stack for the caller.
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, tname);
    return 1;
}

LUALIB_API void* luaL_checkudata(lua_State* L, int ud, const char* tname) {
    void* p = lua_touserdata(L, ud);
    // Null means the value is no userdata, and then no metatable was pushed.
    if (p != nullptr && lua_getmetatable(L, ud)) {
        lua_getfield(L, LUA_REGISTRYINDEX, tname);
        // The type is proven by identity: the value's metatable must be the very table registered
        // under tname. An unregistered name yields nil and cannot match.
        if (lua_rawequal(L, -1, -2)) {
            lua_pop(L, 2);
            return p;
        }
        lua_pop(L, 2);
    }
    luaL_typerror(L, ud, tname);
    return nullptr;
}

LUALIB_API void luaL_checkstack(lua_State* L, int space, const char* mes) {
    if (!lua_checkstack(L, space)) luaL_error(L, "stack overflow (%s)", mes);
}

LUALIB_API void luaL_checktype(lua_State* L, int narg, int t) {
    if (lua_type(L, narg) != t) tagError(L, narg, t);
}

LUALIB_API void luaL_checkany(lua_State* L, int narg) {
    // An explicit nil is accepted; only an absent argument fails.
    if (lua_type(L, narg) == LUA_TNONE) luaL_argerror(L, narg, "value expected");
}

LUALIB_API const char* luaL_checklstring(lua_State* L, int narg, size_t* len) {
    // A number argument is converted to a string in its stack slot.
    const char* s = lua_tolstring(L, narg, len);
    if (!s) tagError(L, narg, LUA_TSTRING);
    return s;
}

LUALIB_API const char* luaL_optlstring(lua_State* L, int narg, const char* def, size_t* len) {
    if (lua_isnoneornil(L, narg)) {
        // A null default is allowed and reports length 0.
        if (len) *len = def ? strlen(def) : 0;
        return def;
    }
    return luaL_checklstring(L, narg, len);
}

LUALIB_API lua_Number luaL_checknumber(lua_State* L, int narg) {
    lua_Number d = lua_tonumber(L, narg);
    // lua_tonumber gives 0 for failure too, so the type is checked again only when the result is
    // 0.
    if (d == 0 && !lua_isnumber(L, narg)) tagError(L, narg, LUA_TNUMBER);
    return d;
}

LUALIB_API lua_Number luaL_optnumber(lua_State* L, int narg, lua_Number def) {
    return luaL_opt(L, luaL_checknumber, narg, def);
}

LUALIB_API lua_Integer luaL_checkinteger(lua_State* L, int narg) {
    lua_Integer d = lua_tointeger(L, narg);
    // Same test as for numbers: a fraction that converts to 0 still passes because it is a number.
    if (d == 0 && !lua_isnumber(L, narg)) tagError(L, narg, LUA_TNUMBER);
    return d;
}

LUALIB_API lua_Integer luaL_optinteger(lua_State* L, int narg, lua_Integer def) {
    return luaL_opt(L, luaL_checkinteger, narg, def);
}

LUALIB_API int luaL_getmetafield(lua_State* L, int obj, const char* event) {
    if (!lua_getmetatable(L, obj)) return 0;
    lua_pushstring(L, event);
    // A raw read, so the metatable's own metatable plays no part.
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 2);
        return 0;
    }
    // Removes the metatable from below, leaving just the field. On failure nothing is left.
    lua_remove(L, -2);
    return 1;
}

LUALIB_API int luaL_callmeta(lua_State* L, int obj, const char* event) {
    // Needed because luaL_getmetafield pushes the handler, which would shift a negative index.
    obj = absIndex(L, obj);
    if (!luaL_getmetafield(L, obj, event)) return 0;
    lua_pushvalue(L, obj);
    lua_call(L, 1, 1);
    return 1;
}

LUALIB_API void luaL_register(lua_State* L, const char* libname, const luaL_Reg* l) {
    luaL_openlib(L, libname, l, 0);
}

LUALIB_API void luaL_openlib(lua_State* L, const char* libname, const luaL_Reg* l, int nup) {
    // With a null libname the table to fill must already lie below the upvalues.
    if (libname) {
        int size = 0;
        // Counts the entries to size a newly created library table.
        for (const luaL_Reg* r = l; r->name; r++) size++;
        luaL_findtable(L, LUA_REGISTRYINDEX, "_LOADED", 1);
        lua_getfield(L, -1, libname);  // _LOADED[libname]
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            // Uses or creates the global table of that name. A non-table found along the path is
            // an error.
            if (luaL_findtable(L, LUA_GLOBALSINDEX, libname, size) != nullptr)
                luaL_error(L, "name conflict for module '%s'", libname);
            lua_pushvalue(L, -1);
            lua_setfield(L, -3, libname);  // _LOADED[libname] = new table
        }
        lua_remove(L, -2);          // drop _LOADED
        // For two upvalues the stack goes from a b lib to lib a b.
        lua_insert(L, -(nup + 1));  // the table goes below the upvalues
    }
    for (; l->name; l++) {
        // The top rises with each copy, so the same index picks the next upvalue: with a b on top,
        // -2 is first a, then b.
        for (int i = 0; i < nup; i++) lua_pushvalue(L, -nup);
        lua_pushcclosure(L, l->func, nup);
        // Above the table are the nup upvalues and the closure, hence the offset.
        lua_setfield(L, -(nup + 2), l->name);
    }
    lua_pop(L, nup);
}

LUALIB_API const char* luaL_gsub(lua_State* L, const char* s, const char* p, const char* r) {
    const char* wild;
    size_t l = strlen(p);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    // An empty pattern matches without advancing, so the loop below would not end.
    if (l == 0) {
        luaL_addstring(&b, s);
    } else {
        while ((wild = strstr(s, p)) != nullptr) {
            luaL_addlstring(&b, s, static_cast<size_t>(wild - s));
            luaL_addstring(&b, r);
            // Continues after the match in the source, so replaced text is not searched again.
            s = wild + l;
        }
        luaL_addstring(&b, s);
    }
    luaL_pushresult(&b);
    // The result stays on the stack, which keeps the returned pointer valid.
    return lua_tostring(L, -1);
}

LUALIB_API const char* luaL_findtable(lua_State* L, int idx, const char* fname, int szhint) {
    const char* e;
    // Walks a dotted path such as a.b.c from this table. One table is held at a time, and the last
    // one is left on the stack.
    lua_pushvalue(L, idx);
    do {
        e = strchr(fname, '.');
        if (e == nullptr) e = fname + strlen(fname);
        lua_pushlstring(L, fname, static_cast<size_t>(e - fname));
        lua_rawget(L, -2);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            // A table in the middle of the path is sized for one entry, the last one for szhint.
            lua_createtable(L, 0, (*e == '.' ? 1 : szhint));
            lua_pushlstring(L, fname, static_cast<size_t>(e - fname));
            lua_pushvalue(L, -2);
            // The stack here is parent, new table, name, new table, so -4 is the parent and one
            // copy remains for the next round.
            lua_settable(L, -4);
        } else if (!lua_istable(L, -1)) {
            // Drops the value and its parent, so failure leaves the stack as it was.
            lua_pop(L, 2);
            return fname;  // the rest of the path, where a non-table was found
        }
        lua_remove(L, -2);
        fname = e + 1;
    } while (*e == '.');
    return nullptr;
}

// Buffer: characters gather in the inline block; full blocks become string pieces on the stack, joined
// so that there are few pieces with lengths decreasing toward the top.

namespace {

size_t bufferLength(const luaL_Buffer* B) {
    return static_cast<size_t>(B->p - B->start);
}
size_t bufferFree(const luaL_Buffer* B) {
    return static_cast<size_t>(B->end - B->p);
}

// Makes room for at least n more bytes: the bytes move into a box of twice the size they need.
// The new box takes the old one's stack slot (or is pushed, the first time).
void growBuffer(luaL_Buffer* B, size_t n) {
    lua_State* L = B->L;
    size_t len = bufferLength(B);
    // Keeps the sum len + n below half the range of size_t, so it cannot wrap.
    if (n > (~static_cast<size_t>(0) >> 1) - len) luaL_error(L, "buffer too large");
    size_t want = static_cast<size_t>(B->end - B->start) * 2;
    // Doubling keeps repeated appends cheap, but may not suffice: with capacity 100, 90 bytes used
    // and 200 more needed, the box gets 290.
    if (want < len + n) want = len + n;
    char* box = static_cast<char*>(lua_newuserdata(L, want));
    // Copied while the old box is still in its slot, since replacing it drops the reference that
    // keeps it alive.
    memcpy(box, B->start, len);
    // 0 means the inline array is in use. Otherwise box is the absolute stack index of the
    // userdata.
    if (B->box == 0)
        B->box = lua_gettop(L);
    else
        lua_replace(L, B->box);
    B->start = box;
    B->p = box + len;
    B->end = box + want;
}

}  // namespace

LUALIB_API char* luaL_prepbuffer(luaL_Buffer* B) {
    // Guarantees LUAL_BUFFERSIZE writable bytes at the returned pointer; the caller advances p by
    // what it wrote.
    if (bufferFree(B) < LUAL_BUFFERSIZE) growBuffer(B, LUAL_BUFFERSIZE);
    return B->p;
}

LUALIB_API void luaL_addlstring(luaL_Buffer* B, const char* s, size_t l) {
    if (bufferFree(B) < l) growBuffer(B, l);
    memcpy(B->p, s, l);
    B->p += l;
}

LUALIB_API void luaL_addstring(luaL_Buffer* B, const char* s) {
    luaL_addlstring(B, s, strlen(s));
}

LUALIB_API void luaL_pushresult(luaL_Buffer* B) {
    lua_State* L = B->L;
    // The string is made before the box is removed, because the bytes may live in the box.
    lua_pushlstring(L, B->start, bufferLength(B));
    if (B->box != 0) lua_remove(L, B->box);
    // Back to the inline array, so no pointer into the removed box remains.
    luaL_buffinit(L, B);
}

// The value on the top goes in; a box made for it goes below it, where the buffer's stack slot is.
LUALIB_API void luaL_addvalue(luaL_Buffer* B) {
    lua_State* L = B->L;
    size_t vl;
    const char* s = lua_tolstring(L, -1, &vl);
    if (bufferFree(B) < vl) {
        // Noted beforehand, because growBuffer sets box.
        bool first = B->box == 0;
        growBuffer(B, vl);
        if (first) {  // the box was pushed above the value: swap them
            // With the value in slot 5 the box lands in slot 6. The insert puts the box in 5 and
            // the value back on top, and box is corrected to match.
            lua_insert(L, -2);
            B->box--;
        }
        s = lua_tolstring(L, -1, &vl);
    }
    memcpy(B->p, s, vl);
    B->p += vl;
    lua_pop(L, 1);
}

LUALIB_API void luaL_buffinit(lua_State* L, luaL_Buffer* B) {
    B->L = L;
    // These point into the buffer object itself, so it must not be copied or moved while in use.
    B->start = B->p = B->buffer;
    B->end = B->buffer + LUAL_BUFFERSIZE;
    B->box = 0;
}

LUALIB_API int luaL_ref(lua_State* L, int t) {
    t = absIndex(L, t);
    // nil gets a fixed reference and takes no slot.
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return LUA_REFNIL;
    }
    // Slot 0 holds the first free reference, and each free slot holds the next. If t[0] is 3 and
    // t[3] is 1, this hands out 3 and sets t[0] to 1.
    lua_rawgeti(L, t, kFreeList);
    // A missing list head is nil and reads as 0, which means nothing is free.
    int ref = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    if (ref != 0) {
        lua_rawgeti(L, t, ref);
        lua_rawseti(L, t, kFreeList);
    } else {
        // With no free slot, the reference is the next one after the array's current length.
        ref = static_cast<int>(lua_objlen(L, t)) + 1;
    }
    lua_rawseti(L, t, ref);
    return ref;
}

LUALIB_API void luaL_unref(lua_State* L, int t, int ref) {
    // LUA_NOREF and LUA_REFNIL are negative and own no slot.
    if (ref < 0) return;
    t = absIndex(L, t);
    lua_rawgeti(L, t, kFreeList);
    // Puts the slot at the front of the free list: with t[0] at 1, releasing 3 sets t[3] to 1 and
    // t[0] to 3. A reference must be released once only, or the list would loop.
    lua_rawseti(L, t, ref);
    lua_pushinteger(L, ref);
    lua_rawseti(L, t, kFreeList);
}

// Loading from files and memory.

namespace {

struct FileReader {
    int extraline;
    FILE* f;
    size_t nprefix;  // bytes read ahead that turned out not to be a byte-order mark
    char prefix[3];
    char buff[LUAL_BUFFERSIZE];
};

const char* readFile(lua_State*, void* ud, size_t* size) {
    FileReader* lf = static_cast<FileReader*>(ud);
    // Supplies the line break of a skipped first line, so that line numbers in messages stay
    // right.
    if (lf->extraline) {
        lf->extraline = 0;
        *size = 1;
        return "\n";
    }
    // Bytes read while looking for the mark belong to the text and must come before the rest of
    // the file.
    if (lf->nprefix > 0) {
        *size = lf->nprefix;
        lf->nprefix = 0;
        return lf->prefix;
    }
    if (feof(lf->f)) return nullptr;
    *size = fread(lf->buff, 1, sizeof(lf->buff), lf->f);
    return *size > 0 ? lf->buff : nullptr;
}

// After a first byte 0xEF: skips the rest of a UTF-8 byte-order mark and returns the byte after
// it. Bytes that turn out not to be a mark are kept as the start of the text, and the byte that
// follows them (or EOF) is returned.
int skipByteOrderMark(FileReader* lf) {
    static const unsigned char kMark[] = {0xEF, 0xBB, 0xBF};
    lf->prefix[0] = static_cast<char>(kMark[0]);
    size_t n = 1;
    int c;
    while (n < sizeof kMark && (c = getc(lf->f)) != EOF) {
        lf->prefix[n++] = static_cast<char>(c);
        // The mismatching byte is already in prefix. For EF 41, both bytes are kept and nprefix is
        // 2.
        if (c != kMark[n - 1]) break;
    }
    // The count alone is not enough, since it also reaches three when the third byte differs.
    bool mark = n == sizeof kMark && static_cast<unsigned char>(lf->prefix[2]) == kMark[2];
    lf->nprefix = mark ? 0 : n;
    return getc(lf->f);
}

int fileError(lua_State* L, const char* what, int fnameindex) {
    // Read first, as the later calls may change errno.
    const char* serr = strerror(errno);
    // Skips the leading '@' or '=' of the chunk name.
    const char* filename = lua_tostring(L, fnameindex) + 1;
    lua_pushfstring(L, "cannot %s %s: %s", what, filename, serr);
    lua_remove(L, fnameindex);
    return LUA_ERRFILE;
}

struct BufferReader {
    const char* s;
    size_t size;
};

// Hands over the whole block in one piece without copying, so it must stay valid until loading
// ends. The zeroed size makes the next call report the end.
const char* readBuffer(lua_State*, void* ud, size_t* size) {
    BufferReader* ls = static_cast<BufferReader*>(ud);
    if (ls->size == 0) return nullptr;
    *size = ls->size;
    ls->size = 0;
    return ls->s;
}

}  // namespace

LUALIB_API int luaL_loadfile(lua_State* L, const char* filename) {
    FileReader lf;
    // Where the chunk name is about to be pushed; error paths use it to find and remove the name.
    int fnameindex = lua_gettop(L) + 1;
    lf.extraline = 0;
    if (filename == nullptr) {
        lua_pushliteral(L, "=stdin");
        lf.f = stdin;
    } else {
        lua_pushfstring(L, "@%s", filename);
        lf.f = fopen(filename, "r");
        if (lf.f == nullptr) return fileError(L, "open", fnameindex);
    }
    lf.nprefix = 0;
    int c = getc(lf.f);
    if (c == 0xEF) c = skipByteOrderMark(&lf);
    // Saved prefix bytes mean the '#' is not the first character of the text.
    if (c == '#' && lf.nprefix == 0) {  // a first line such as #!/usr/bin/env is skipped, its line break kept
        lf.extraline = 1;
        while ((c = getc(lf.f)) != EOF && c != '\n') {
        }
        if (c == '\n') c = getc(lf.f);
    }
    // Escape is the first byte of the precompiled header. Standard input has no name to reopen, so
    // it is excluded.
    if (c == '\033' && filename && lf.nprefix == 0) {  // precompiled: reopen in binary mode
        lf.f = freopen(filename, "rb", lf.f);
        if (lf.f == nullptr) return fileError(L, "reopen", fnameindex);
        // Reopening starts from the beginning, so a skipped first line has to be passed again to
        // reach the header.
        while ((c = getc(lf.f)) != EOF && c != '\033') {
        }
        // A line break ahead of the header would spoil a binary chunk.
        lf.extraline = 0;
    }
    // Returns the byte that was read to inspect the start, so the reader sees it.
    ungetc(c, lf.f);
    int status = lua_load(L, readFile, &lf, lua_tostring(L, -1));
    // Must be taken before the file is closed. A read error outranks the load status, since the
    // chunk may have been cut short.
    int readstatus = ferror(lf.f);
    if (filename) fclose(lf.f);
    if (readstatus) {
        lua_settop(L, fnameindex);  // drop the load results
        return fileError(L, "read", fnameindex);
    }
    lua_remove(L, fnameindex);
    return status;
}

LUALIB_API int luaL_loadbuffer(lua_State* L, const char* buff, size_t size, const char* name) {
    BufferReader ls{buff, size};
    return lua_load(L, readBuffer, &ls, name);
}

LUALIB_API int luaL_loadstring(lua_State* L, const char* s) {
    // The source text doubles as the chunk name.
    return luaL_loadbuffer(L, s, strlen(s), s);
}

int script_lib::pushFileResult(lua_State* L, bool ok, const char* filename) {
    int en = errno;  // the calls below may change errno
    if (ok) {
        lua_pushboolean(L, 1);
        return 1;
    }
    lua_pushnil(L);
    if (filename)
        lua_pushfstring(L, "%s: %s", filename, strerror(en));
    else
        lua_pushfstring(L, "%s", strerror(en));
    lua_pushinteger(L, en);
    // The count of pushed values, for the C function to return: nil, message and error code on
    // failure, just true on success.
    return 3;
}

namespace {

int defaultPanic(lua_State* L) {
    const char* msg = lua_tostring(L, -1);
    fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n",
            msg ? msg : "(error object is not a string)");
    return 0;
}

}  // namespace

LUALIB_API lua_State* luaL_newstate(void) {
    // The nothrow form turns a failed allocation into a null result.
    auto* pool = new (std::nothrow) script::BlockPool;
    if (pool == nullptr) return nullptr;
    // Keeps the pool alive while lua_newstate runs. The matching release follows whether or not a
    // state was created.
    pool->hold();
    lua_State* L = lua_newstate(script::BlockPool::alloc, pool);
    script::BlockPool::release(pool);
    if (L) lua_atpanic(L, defaultPanic);
    return L;
}
