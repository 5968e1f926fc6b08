// Script functions of the diagnostics (memory checking and the statistics log), the 64-bit bit
// operations, and the globals that scripts call but that have no effect here.
#include <optional>
#include <string>

#include "engine_script/lua.h"
#include "game/ScriptAPI.h"
#include "game/script_api/ScriptArgs.h"
#include "game/script_api/ScriptFunctions.h"

namespace {

// ClientLogToFileOn([name]): a name that is not a string counts as none.
int ClientLogToFileOn(lua_State* L) {
    std::optional<std::string> name;
    if (lua_type(L, 1) == LUA_TSTRING) name = lua_tostring(L, 1);
    scriptApi().ClientLogToFileOn(name);
    return 0;
}

// The resource-recording diagnostics, SetFpsShow and BeginGetImgFromInternet: accepted, no effect.
int accepted(lua_State*) {
    return 0;
}

// setRoleProperty(a, b): the pair is kept.
int setRoleProperty(lua_State* L) {
    int64_t a;
    int32_t b;
    if (!ScriptArgs(L).req(a).req(b)) return 0;
    scriptApi().setRoleProperty(a, b);
    return 0;
}

// Bit operations on 64-bit integers; shifts count modulo 64 (a negative count too), and the right shift
// copies the sign bit in.
uint64_t bits(int64_t value) {
    return static_cast<uint64_t>(value);
}
int64_t signedOf(uint64_t value) {
    return static_cast<int64_t>(value);
}

int64_t bitAnd(int64_t a, int64_t b) {
    return signedOf(bits(a) & bits(b));
}
int64_t bitOr(int64_t a, int64_t b) {
    return signedOf(bits(a) | bits(b));
}
int64_t bitXor(int64_t a, int64_t b) {
    return signedOf(bits(a) ^ bits(b));
}
int64_t rightShift(int64_t a, int64_t n) {
    return a >> (bits(n) & 63);  // arithmetic for signed values
}
int64_t leftShift(int64_t a, int64_t n) {
    return signedOf(bits(a) << (bits(n) & 63));
}

template <int64_t (*Op)(int64_t, int64_t)>
int binary(lua_State* L) {
    int64_t a, b;
    if (!ScriptArgs(L).req(a).req(b)) return 0;
    lua_pushnumber(L, static_cast<lua_Number>(Op(a, b)));
    return 1;
}

int BitNot(lua_State* L) {
    int64_t a;
    if (!ScriptArgs(L).req(a)) return 0;
    lua_pushnumber(L, static_cast<lua_Number>(signedOf(~bits(a))));
    return 1;
}

}  // namespace

extern const luaL_Reg kDiagnosticFunctions[] = {
    {"SetFpsShow", scriptFunction<accepted>},
    {"ClientBeginRecordRes", scriptFunction<accepted>},
    {"ClientEndRecordRes", scriptFunction<accepted>},
    {"ClientCheckMemoryOn", scriptFunction<withoutArguments<&ScriptAPI::ClientCheckMemoryOn>>},
    {"ClientCheckMemoryOff", scriptFunction<withoutArguments<&ScriptAPI::ClientCheckMemoryOff>>},
    {"ClientLogToFileOn", scriptFunction<ClientLogToFileOn>},
    {"ClientLogToFileOff", scriptFunction<withoutArguments<&ScriptAPI::ClientLogToFileOff>>},
    {"ClientGetDiffResStart", scriptFunction<accepted>},
    {"ClientGetDiffResEnd", scriptFunction<accepted>},
    {"ClientGetImageList", scriptFunction<accepted>},
    {"setRoleProperty", scriptFunction<setRoleProperty>},
    {"BeginGetImgFromInternet", scriptFunction<accepted>},
    {"BitAnd", scriptFunction<binary<bitAnd>>},
    {"BitOr", scriptFunction<binary<bitOr>>},
    {"BitXOr", scriptFunction<binary<bitXor>>},
    {"BitNot", scriptFunction<BitNot>},
    {"BitRightShift", scriptFunction<binary<rightShift>>},
    {"BitLeftShift", scriptFunction<binary<leftShift>>},
    {nullptr, nullptr},
};
