// Interned strings: one object per distinct byte sequence per state, hashed with the system's
// own string hash; plus new userdata.
#pragma once

#include <string.h>

#include "engine_script/object.h"

namespace script {

// Builds a string in its final block: open() gives room for l bytes, finish() interns them (or
// frees the block and returns the equal string that already exists). The bytes are copied once.
class StringBuilder {
public:
    StringBuilder() = default;
    StringBuilder(const StringBuilder&) = delete;
    StringBuilder& operator=(const StringBuilder&) = delete;
    ~StringBuilder();
    char* open(lua_State* L, size_t l);
    TString* finish();

private:
    lua_State* L_ = nullptr;
    TString* ts_ = nullptr;
    size_t len_ = 0;
};

// The string hash (at most 32 sampled bytes, from the end backwards).
lu_int32 stringHash(const char* s, size_t l);
// Interns (s, l) and returns the string object; h is stringHash(s, l) when the caller has it.
TString* newLString(lua_State* L, const char* s, size_t l);
TString* newHashedLString(lua_State* L, const char* s, size_t l, lu_int32 h);
inline TString* newString(lua_State* L, const char* s) {
    return newLString(L, s, strlen(s));
}
// Moves the string table into newsize slots (a power of two, with room for the strings).
void resizeStringTable(lua_State* L, int newsize);
// New userdata of size bytes with environment e.
Udata* newUdata(lua_State* L, size_t size, Table* e);

// Marks a string as never collected.
void fixString(TString* s);

}  // namespace script

namespace script {
// Halves the table for the collector; a failed allocation keeps the current table.
void shrinkStringTable(lua_State* L, int newsize);
// Takes a string that the collector frees out of the table.
void removeString(GlobalState* g, TString* ts);
// Starts loading the table slot where the search for ts begins.
void prefetchStringSlot(const GlobalState* g, const TString* ts);
// The same for a string of hash h that may not exist yet.
void prefetchStringHash(const GlobalState* g, lu_int32 h);
// Bytes of the block of a string table of size slots.
size_t stringTableBytes(int size);
}  // namespace script
