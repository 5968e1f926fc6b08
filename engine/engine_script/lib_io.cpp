// Input and output library over C stdio.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine_script/aux_lib.h"
#include "engine_script/lauxlib.h"
#include "engine_script/lualib.h"
#include "engine_script/number_text.h"

namespace {

// Exposes C stdio streams to Lua scripts as userdata, each holding one FILE pointer that is null
// once the file is closed. Closing goes through a __close function in the environment of the
// userdata, so one close method serves ordinary files and standard streams alike. The library
// functions' own environment, inherited by the files they open, also keeps the current input and
// output handles under integer keys. Functions of the io table fetch the current handle, methods
// take theirs from index 1, and both then share the same helpers. luaopen_io must set the
// environment before it registers the functions that rely on it.
constexpr int kInput = 1;  // keys of the current files in the library's environment
constexpr int kOutput = 2;
const char* const kDefaultFileNames[] = {"input", "output"};

// Does not return, since luaL_argerror raises. Call it straight after the failed fopen, before
// another library call can change errno.
void fileError(lua_State* L, int arg, const char* filename) {
    lua_pushfstring(L, "%s: %s", filename, strerror(errno));
    luaL_argerror(L, arg, lua_tostring(L, -1));
}

// Raises unless argument 1 has this library's metatable. The FILE pointer inside may still be
// null; toFile adds that check.
FILE** toFilePointer(lua_State* L) {
    return static_cast<FILE**>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
}

FILE* toFile(lua_State* L) {
    FILE** f = toFilePointer(L);
    if (*f == nullptr) luaL_error(L, "attempt to use a closed file");
    return *f;
}

// A new file handle (closed until the caller stores a FILE); its environment is the running function's,
// which holds the close function for its kind.
FILE** newFile(lua_State* L) {
    FILE** pf = static_cast<FILE**>(lua_newuserdata(L, sizeof(FILE*)));
    *pf = nullptr;
    // The slot is already null here, so once __gc is attached a collection sees a closed handle
    // and not garbage.
    luaL_getmetatable(L, LUA_FILEHANDLE);
    lua_setmetatable(L, -2);
    return pf;
}

// Close function of the standard streams. It leaves the pointer in the handle, so the stream stays
// usable, and reports nil plus a message instead of raising.
int io_noclose(lua_State* L) {
    lua_pushnil(L);
    lua_pushliteral(L, "cannot close standard file");
    return 2;
}

int io_pclose(lua_State* L) {
    FILE** p = toFilePointer(L);
    // Only -1 counts as failure; a command that ends with a nonzero status still closes
    // successfully.
    bool ok = pclose(*p) != -1;
    *p = nullptr;
    return script_lib::pushFileResult(L, ok, nullptr);
}

int io_fclose(lua_State* L) {
    FILE** p = toFilePointer(L);
    // The pointer is cleared even when fclose fails, because the stream is gone either way and the
    // collector must not close it again.
    bool ok = fclose(*p) == 0;
    *p = nullptr;
    return script_lib::pushFileResult(L, ok, nullptr);
}

// Closes the file at index 1 with the close function of its environment. A script can replace that
// environment (debug.setfenv); without a close function the file is left open instead of calling nothing.
int auxClose(lua_State* L) {
    lua_getfenv(L, 1);
    lua_getfield(L, -1, "__close");
    lua_CFunction close = lua_tocfunction(L, -1);
    if (close == nullptr) {
        lua_pushnil(L);
        lua_pushliteral(L, "cannot close file");
        return 2;
    }
    // A direct call, not lua_call, so the close function runs in this stack frame and finds the
    // file still at index 1. Its result count becomes ours.
    return close(L);
}

int io_close(lua_State* L) {
    // With no argument the default output is pushed and so becomes index 1, where toFile and
    // auxClose look. An explicit nil is an argument and raises.
    if (lua_isnone(L, 1)) lua_rawgeti(L, LUA_ENVIRONINDEX, kOutput);
    toFile(L);  // a closed file raises
    return auxClose(L);
}

int io_gc(lua_State* L) {
    FILE** p = toFilePointer(L);
    if (*p == nullptr) return 0;  // closed files are ignored
    lua_getfenv(L, 1);
    lua_getfield(L, -1, "__close");
    if (lua_tocfunction(L, -1) != nullptr) {
        // A finalizer has no use for the results. For a standard stream this reaches io_noclose,
        // which keeps it open.
        auxClose(L);
    } else if (*p != stdin && *p != stdout && *p != stderr) {
        fclose(*p);  // its close function was taken away: still give the stream back
        *p = nullptr;
    }
    return 0;
}

// Reads the pointer without toFile, so that printing a closed file gives text and not an error.
int io_tostring(lua_State* L) {
    FILE* f = *toFilePointer(L);
    if (f == nullptr)
        lua_pushliteral(L, "file (closed)");
    else
        lua_pushfstring(L, "file (%p)", static_cast<void*>(f));
    return 1;
}

int io_open(lua_State* L) {
    const char* filename = luaL_checkstring(L, 1);
    const char* mode = luaL_optstring(L, 2, "r");
    // The handle is made before fopen because allocating it can raise; in the other order a memory
    // error would lose an open stream.
    FILE** pf = newFile(L);
    *pf = fopen(filename, mode);
    return (*pf == nullptr) ? script_lib::pushFileResult(L, false, filename) : 1;
}

int io_popen(lua_State* L) {
    // The arguments are still checked, so a wrong type is reported before the missing support.
    luaL_checkstring(L, 1);
    luaL_optstring(L, 2, "r");
    return luaL_error(L, "'popen' not supported");
}

int io_tmpfile(lua_State* L) {
    FILE** pf = newFile(L);
    *pf = tmpfile();
    return (*pf == nullptr) ? script_lib::pushFileResult(L, false, nullptr) : 1;
}

// The file handle at idx, or null when the value is not one.
FILE** testFile(lua_State* L, int idx) {
    void* p = lua_touserdata(L, idx);
    // Neither failed test leaves anything on the stack, so the early return needs no pop.
    if (p == nullptr || !lua_getmetatable(L, idx)) return nullptr;
    luaL_getmetatable(L, LUA_FILEHANDLE);
    bool isFile = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return isFile ? static_cast<FILE**>(p) : nullptr;
}

int io_type(lua_State* L) {
    // A missing argument raises, while an explicit nil is merely not a file.
    luaL_checkany(L, 1);
    FILE** pf = testFile(L, 1);
    if (pf == nullptr)
        lua_pushnil(L);  // not a file
    else if (*pf == nullptr)
        lua_pushliteral(L, "closed file");
    else
        lua_pushliteral(L, "file");
    return 1;
}

// The current input or output file. The environment holding it can be replaced from a script
// (debug.setfenv), so the slot is checked to hold a file handle.
FILE* getDefaultFile(lua_State* L, int findex) {
    // The handle stays on the stack after the return. io_read and io_write depend on it: their
    // helpers take the argument count as the stack size minus one.
    lua_rawgeti(L, LUA_ENVIRONINDEX, findex);
    FILE** pf = testFile(L, -1);
    if (pf == nullptr || *pf == nullptr)
        luaL_error(L, "standard %s file is closed", kDefaultFileNames[findex - 1]);
    return *pf;
}

// Given a name it opens the file, given a handle it installs that handle, and given nothing it
// just returns the current one. The previous default file is not closed here.
int setDefaultFile(lua_State* L, int f, const char* mode) {
    if (!lua_isnoneornil(L, 1)) {
        const char* filename = lua_tostring(L, 1);
        if (filename) {
            FILE** pf = newFile(L);
            *pf = fopen(filename, mode);
            // Raises before the slot is written, so a failed open keeps the previous default.
            if (*pf == nullptr) fileError(L, 1, filename);
        } else {
            toFile(L);  // must be an open file
            lua_pushvalue(L, 1);
        }
        lua_rawseti(L, LUA_ENVIRONINDEX, f);
    }
    lua_rawgeti(L, LUA_ENVIRONINDEX, f);  // the current file
    return 1;
}

int io_input(lua_State* L) {
    return setDefaultFile(L, kInput, "r");
}
int io_output(lua_State* L) {
    return setDefaultFile(L, kOutput, "w");
}

int io_readline(lua_State* L);

// The handle becomes upvalue 1 and the flag upvalue 2, the positions io_readline reads. Being an
// upvalue also keeps the handle from being collected while the iterator lives.
void pushLinesIterator(lua_State* L, int idx, bool toclose) {
    lua_pushvalue(L, idx);
    lua_pushboolean(L, toclose);  // close the file at the end
    lua_pushcclosure(L, io_readline, 2);
}

int f_lines(lua_State* L) {
    toFile(L);
    pushLinesIterator(L, 1, false);
    return 1;
}

int io_lines(lua_State* L) {
    if (lua_isnoneornil(L, 1)) {
        // Clearing the stack puts the default input at index 1, where f_lines expects its file.
        lua_settop(L, 0);
        lua_rawgeti(L, LUA_ENVIRONINDEX, kInput);  // iterate over the default input
        return f_lines(L);
    }
    const char* filename = luaL_checkstring(L, 1);
    FILE** pf = newFile(L);
    *pf = fopen(filename, "r");
    if (*pf == nullptr) fileError(L, 1, filename);
    pushLinesIterator(L, lua_gettop(L), true);
    return 1;
}

bool readNumber(lua_State* L, FILE* f) {
    lua_Number d;
    if (fscanf(f, LUA_NUMBER_SCAN, &d) == 1) {
        lua_pushnumber(L, d);
        return true;
    }
    return false;
}

// Serves a read of zero characters: it peeks at one character and puts it back, giving an empty
// string while data remains. Pushing back EOF has no effect.
bool testEof(lua_State* L, FILE* f) {
    int c = getc(f);
    ungetc(c, f);
    lua_pushliteral(L, "");
    return c != EOF;
}

// Collects one line in chunks; a line longer than the buffer takes several fgets calls. A blank
// line gives an empty string and true, while an empty string with false means the end of the file.
// A last line without a line break still counts, as its length is above zero.
bool readLine(lua_State* L, FILE* f) {
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (;;) {
        char* p = luaL_prepbuffer(&b);
        if (fgets(p, LUAL_BUFFERSIZE, f) == nullptr) {  // end of file
            luaL_pushresult(&b);
            return lua_objlen(L, -1) > 0;  // true when something was read
        }
        size_t l = strlen(p);
        if (l == 0 || p[l - 1] != '\n') {
            luaL_addsize(&b, l);
        } else {
            luaL_addsize(&b, l - 1);  // without the line break
            luaL_pushresult(&b);
            return true;
        }
    }
}

// Reads in blocks until n bytes are in or a block comes up short. With n = 10 and 4 bytes left,
// fread gives 4 and n drops to 6; since 4 is less than the 10 requested, the loop ends with a
// 4-byte string and true.
bool readChars(lua_State* L, FILE* f, size_t n) {
    size_t rlen = LUAL_BUFFERSIZE;
    size_t nr;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    do {
        char* p = luaL_prepbuffer(&b);
        if (rlen > n) rlen = n;
        nr = fread(p, 1, rlen, f);
        luaL_addsize(&b, nr);
        n -= nr;
    } while (n > 0 && nr == rlen);
    luaL_pushresult(&b);
    return n == 0 || lua_objlen(L, -1) > 0;
}

// Runs the formats from index first on and stops at the first that fails. The one value on the
// stack that is not a format is the handle, on the top for io.read and at index 1 for the method,
// hence the minus one.
int readFormats(lua_State* L, FILE* f, int first) {
    int nargs = lua_gettop(L) - 1;
    bool success;
    int n;
    // Forgets an error or end-of-file mark from an earlier call, so that ferror below speaks for
    // this one.
    clearerr(f);
    if (nargs == 0) {
        success = readLine(L, f);
        n = first + 1;
    } else {
        luaL_checkstack(L, nargs + LUA_MINSTACK, "too many arguments");
        success = true;
        for (n = first; nargs-- && success; n++) {
            if (lua_type(L, n) == LUA_TNUMBER) {
                int64_t count = script_lib::saturate<int64_t>(lua_tonumber(L, n));
                // A negative count becomes the largest size_t and so reads to the end of the file.
                size_t l = count < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(count);
                success = (l == 0) ? testEof(L, f) : readChars(L, f, l);
            } else {
                const char* p = lua_tostring(L, n);
                // Only the character after the asterisk selects the format, so "*line" works like
                // "*l".
                luaL_argcheck(L, p && p[0] == '*', n, "invalid option");
                switch (p[1]) {
                    case 'n':
                        success = readNumber(L, f);
                        break;
                    case 'l':
                        success = readLine(L, f);
                        break;
                    case 'a':
                        // At the end of the file this gives an empty string, not nil.
                        readChars(L, f, ~static_cast<size_t>(0));
                        success = true;  // always succeeds
                        break;
                    default:
                        return luaL_argerror(L, n, "invalid format");
                }
            }
        }
    }
    if (ferror(f)) return script_lib::pushFileResult(L, false, nullptr);
    if (!success) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    // n moved once per format tried: formats at 2 and 3 leave it at 4, which makes 2 results.
    return n - first;
}

int io_read(lua_State* L) {
    return readFormats(L, getDefaultFile(L, kInput), 1);
}
int f_read(lua_State* L) {
    return readFormats(L, toFile(L), 2);
}

int io_readline(lua_State* L) {
    FILE* f = *static_cast<FILE**>(lua_touserdata(L, lua_upvalueindex(1)));
    // A script can close the file between two steps of the loop, so each call checks.
    if (f == nullptr) luaL_error(L, "file is already closed");
    bool success = readLine(L, f);
    if (ferror(f)) return luaL_error(L, "%s", strerror(errno));
    if (success) return 1;
    if (lua_toboolean(L, lua_upvalueindex(2))) {  // the iterator owns the file
        // auxClose takes the file from index 1, so the stack is emptied before the handle is
        // pushed.
        lua_settop(L, 0);
        lua_pushvalue(L, lua_upvalueindex(1));
        auxClose(L);
    }
    // No result reads as nil in a for loop, which ends it.
    return 0;
}

int writeValues(lua_State* L, FILE* f, int arg) {
    int nargs = lua_gettop(L) - 1;
    bool status = true;
    // After a failed write status stays false and skips the later writes, but the types of the
    // remaining arguments are still checked.
    for (; nargs--; arg++) {
        if (lua_type(L, arg) == LUA_TNUMBER) {
            char buff[LUAI_MAXNUMBER2STR];
            auto l = static_cast<size_t>(script::number2str(buff, lua_tonumber(L, arg)));
            status = status && fwrite(buff, 1, l, f) == l;
        } else {
            size_t l;
            const char* s = luaL_checklstring(L, arg, &l);
            status = status && (fwrite(s, 1, l, f) == l);
        }
    }
    return script_lib::pushFileResult(L, status, nullptr);
}

int io_write(lua_State* L) {
    return writeValues(L, getDefaultFile(L, kOutput), 1);
}
int f_write(lua_State* L) {
    return writeValues(L, toFile(L), 2);
}

int f_seek(lua_State* L) {
    // Both arrays are indexed by the result of luaL_checkoption and must keep the same order.
    static const int mode[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    static const char* const modenames[] = {"set", "cur", "end", nullptr};
    FILE* f = toFile(L);
    // The defaults move nothing, so a bare f:seek() reports the current position.
    int op = luaL_checkoption(L, 2, "cur", modenames);
    long offset = script_lib::saturate<long>(luaL_optnumber(L, 3, 0));
    if (fseek(f, offset, mode[op]) != 0) return script_lib::pushFileResult(L, false, nullptr);
    lua_pushinteger(L, ftell(f));
    return 1;
}

int f_setvbuf(lua_State* L) {
    static const int mode[] = {_IONBF, _IOFBF, _IOLBF};
    static const char* const modenames[] = {"no", "full", "line", nullptr};
    FILE* f = toFile(L);
    // The null default makes the mode a required argument.
    int op = luaL_checkoption(L, 2, nullptr, modenames);
    lua_Integer sz = luaL_optinteger(L, 3, LUAL_BUFFERSIZE);
    int res = setvbuf(f, nullptr, mode[op], static_cast<size_t>(sz));
    return script_lib::pushFileResult(L, res == 0, nullptr);
}

int io_flush(lua_State* L) {
    return script_lib::pushFileResult(L, fflush(getDefaultFile(L, kOutput)) == 0, nullptr);
}
int f_flush(lua_State* L) {
    return script_lib::pushFileResult(L, fflush(toFile(L)) == 0, nullptr);
}

const luaL_Reg kIoFunctions[] = {{"close", io_close}, {"flush", io_flush}, {"input", io_input},
                                 {"lines", io_lines}, {"open", io_open},   {"output", io_output},
                                 {"popen", io_popen}, {"read", io_read},   {"tmpfile", io_tmpfile},
                                 {"type", io_type},   {"write", io_write}, {nullptr, nullptr}};

// This table fills the metatable of the handles, which is also its own __index, so methods and
// metamethods sit together. io_close is shared with the io table, which is why it copes with a
// missing argument.
const luaL_Reg kFileMethods[] = {{"close", io_close}, {"flush", f_flush}, {"lines", f_lines},
                                 {"read", f_read},    {"seek", f_seek},   {"setvbuf", f_setvbuf},
                                 {"write", f_write},  {"__gc", io_gc},    {"__tostring", io_tostring},
                                 {nullptr, nullptr}};

// Leaves a table with only __close on the top of the stack, for the caller to install as an
// environment.
void newCloseEnvironment(lua_State* L, lua_CFunction cls) {
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, cls);
    lua_setfield(L, -2, "__close");
}

// Stores a standard stream as io[name] (and as default file k when k > 0); the environment on the top
// of the stack makes it refuse to close. The stream goes into the handle only once that environment is
// set: a memory error before then leaves a closed handle, so the collector never closes the stream.
void createStdFile(lua_State* L, FILE* f, int k, const char* fname) {
    FILE** pf = newFile(L);
    if (k > 0) {
        lua_pushvalue(L, -1);
        lua_rawseti(L, LUA_ENVIRONINDEX, k);
    }
    // The stack holds the io table at -3, the closing environment at -2 and the handle at -1.
    lua_pushvalue(L, -2);
    lua_setfenv(L, -2);
    *pf = f;
    lua_setfield(L, -3, fname);
}

}  // namespace

LUALIB_API int luaopen_io(lua_State* L) {
    luaL_newmetatable(L, LUA_FILEHANDLE);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    luaL_register(L, nullptr, kFileMethods);
    // files made by the library's functions close with fclose
    newCloseEnvironment(L, io_fclose);
    // New C functions inherit the environment of the running one, so it is replaced before
    // luaL_register creates them. Otherwise they would look for the default files in the wrong
    // table.
    lua_replace(L, LUA_ENVIRONINDEX);
    luaL_register(L, LUA_IOLIBNAME, kIoFunctions);
    newCloseEnvironment(L, io_noclose);
    createStdFile(L, stdin, kInput, "stdin");
    createStdFile(L, stdout, kOutput, "stdout");
    createStdFile(L, stderr, 0, "stderr");
    lua_pop(L, 1);
    // popen gets an environment of its own, since handles take theirs from the function that makes
    // them and io_pclose must not apply to ordinary files.
    lua_getfield(L, -1, "popen");
    newCloseEnvironment(L, io_pclose);
    lua_setfenv(L, -2);
    lua_pop(L, 1);
    return 1;
}
