// Script functions of native views, logs, clocks, paths and other system functions.
#include <optional>
#include <string>

#include "engine_script/lua.h"
#include "engine_util/Clock.h"
#include "engine_util/PlatformServices.h"
#include "game/HostServices.h"
#include "game/ScriptHost.h"
#include "game/script_api/ScriptArgs.h"
#include "game/script_api/ScriptFunctions.h"

namespace {

// Highest view id that C_CloseAsyncView passes on; ids outside 0 to 1023 become 0.
constexpr int kMaxViewId = 1023;

// The resource directory, the asset folder's name, the Documents directory, and that without its
// first 8 characters.
int GetAssetConfig(lua_State* L) {
    // Held as a string because the last result needs both its length and a pointer into it.
    const std::string documents = getDocumentPathCString();
    lua_pushstring(L, getResourcesPathCString());
    lua_pushstring(L, getAssetDirName());
    lua_pushstring(L, documents.c_str());
    // The length test keeps the pointer inside the text: 10 characters give the last 2, exactly 8
    // give an empty text.
    lua_pushstring(L, documents.size() < 8 ? "" : documents.c_str() + 8);
    return 4;
}

// C_GameLog logs while USE_C_GAMELOG is set, GameLog while it is not.
template <bool WhenSwitchOn>
int GameLogText(lua_State* L) {
    std::string text;
    if (!ScriptArgs(L).req(text)) return 0;
    const ScriptHost* host = ScriptHost::current();
    // With no current host neither variant logs. The "%s" format keeps percent signs in the
    // script's text from being read as conversions.
    if (host && host->useCGameLog() == WhenSwitchOn) platformLog("%s", text.c_str());
    return 0;
}

int C_ShowAsyncView(lua_State* L) {
    int32_t id;
    std::string text, parameter;
    ScriptArgs args(L);
    if (!args.req(id)) return 0;
    // Empty optionals tell the host service that an argument was not given, which differs from an
    // empty text. The parameter is looked at only after a text was taken, so (5, true, "x") passes
    // on neither.
    std::optional<std::string> givenText, givenParameter;
    if (args.opt(text, "").lastGiven()) {
        givenText = text;
        if (args.opt(parameter, "").lastGiven()) givenParameter = parameter;
    }
    gameHostServices().showAsyncView(id, givenText, givenParameter);
    return 0;
}

int C_CloseAsyncView(lua_State* L) {
    int64_t id = 0;
    // Uses fetch instead of req, so a missing or non-numeric id still closes view 0. Reading 64
    // bits lets the range test see the full value: 4294967297 becomes 0 here, where a 32-bit read
    // would wrap it to 1.
    if (!ScriptArgs(L).fetch(1, id) || id < 0 || id > kMaxViewId) id = 0;
    gameHostServices().closeAsyncView(static_cast<int>(id));
    return 0;
}

int C_GetTickCount(lua_State* L) {
    lua_pushnumber(L, static_cast<double>(getTickCount()));
    return 1;
}

int QuitGame(lua_State*) {
    gameHostServices().quitApplication();
    return 0;
}

int SetClientVersionName(lua_State* L) {
    std::string version;
    ScriptArgs(L).req(version);
    return 0;
}

// Named apart from its script name so that the call inside reaches the outer setDebugClient; an
// argument that is not a boolean changes nothing.
int setDebugClientFunction(lua_State* L) {
    bool on;
    if (ScriptArgs(L).req(on)) setDebugClient(on);
    return 0;
}

}  // namespace

// Row names must match entries of kNames to become globals; their order here has no effect.
extern const luaL_Reg kSystemFunctions[] = {
    {"GetAssetConfig", scriptFunction<GetAssetConfig>},
    {"C_GameLog", scriptFunction<GameLogText<true>>},
    {"GameLog", scriptFunction<GameLogText<false>>},
    {"C_ShowAsyncView", scriptFunction<C_ShowAsyncView>},
    {"C_CloseAsyncView", scriptFunction<C_CloseAsyncView>},
    {"C_GetTickCount", scriptFunction<C_GetTickCount>},
    {"QuitGame", scriptFunction<QuitGame>},
    {"SetClientVersionName", scriptFunction<SetClientVersionName>},
    {"setDebugClient", scriptFunction<setDebugClientFunction>},
    {nullptr, nullptr},
};
