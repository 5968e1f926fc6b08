// Script functions of audio, video, the key/value store, digests and the texture filter.
#include <optional>
#include <string>

#include "engine_script/lua.h"
#include "game/ScriptAPI.h"
#include "game/script_api/ScriptArgs.h"
#include "game/script_api/ScriptFunctions.h"

namespace {

// Pushes the text and raises the count that the caller returns to Lua; an absent text changes
// neither. A present but empty text still counts as one result, so a script can tell it from none.
// The length is passed along, so zero bytes inside the text survive.
void pushOptional(lua_State* L, int& results, const std::optional<std::string>& text) {
    if (!text) return;
    lua_pushlstring(L, text->data(), text->size());
    ++results;
}

int OpenAudio(lua_State* L) {
    lua_pushinteger(L, scriptApi().OpenAudio());
    return 1;
}

int CloseAudio(lua_State*) {
    scriptApi().CloseAudio();
    return 0;
}

// PlaySound2D(name [, loop = true [, kind = 1]]): the kind is read only after a boolean loop.
int PlaySound2D(lua_State* L) {
    std::string name;
    bool loop;
    int32_t kind;
    ScriptArgs args(L);
    if (!args.req(name).opt(loop, true).opt(kind, 1)) {
        // Failed arguments still give the script a number here, whereas StopSound2D returns no
        // value in either case.
        lua_pushinteger(L, -1);
        return 1;
    }
    lua_pushinteger(L, scriptApi().PlaySound2D(name, loop, kind));
    return 1;
}

int StopSound2D(lua_State* L) {
    std::string name;
    int32_t kind;
    if (!ScriptArgs(L).req(name).opt(kind, 0)) return 0;
    scriptApi().StopSound2D(name, kind);
    return 0;
}

int SetVolume(lua_State* L) {
    int64_t value;
    int32_t kind;
    // Without a volume the call ends before reaching the API and yields no value at all, not 0.
    if (!ScriptArgs(L).req(value).opt(kind, 0)) return 0;
    lua_pushinteger(L, scriptApi().SetVolume(value, kind));
    return 1;
}

// The method is a template argument, so each instantiation is a plain function of its own that
// fits the function table and needs no stored pointer.
template <void (ScriptAPI::*Operation)(int32_t)>
int ForAllSounds(lua_State* L) {
    int32_t kind;
    // The outcome is not tested because no argument is required: a call without arguments goes on
    // with kind 0.
    ScriptArgs(L).opt(kind, 0);
    (scriptApi().*Operation)(kind);
    return 0;
}

int IsBackGoundMusicPlaying(lua_State* L) {
    lua_pushboolean(L, scriptApi().IsBackGoundMusicPlaying());
    return 1;
}

int PlayVideo(lua_State* L) {
    std::string name;
    if (!ScriptArgs(L).req(name)) return 0;
    scriptApi().PlayVideo(name);
    return 0;
}

int LoadPersistendData(lua_State*) {
    scriptApi().LoadPersistendData();
    return 0;
}

int PersistendData(lua_State*) {
    scriptApi().PersistendData();
    return 0;
}

int WriteExtraData(lua_State* L) {
    std::string key, value;
    if (!ScriptArgs(L).req(key).req(value)) return 0;
    scriptApi().WriteExtraData(key, value);
    return 0;
}

int GetExtraData(lua_State* L) {
    std::string key;
    if (!ScriptArgs(L).req(key)) return 0;
    int results = 0;
    pushOptional(L, results, scriptApi().GetExtraData(key));
    return results;
}

int CGetFileMD5CodeDigest(lua_State* L) {
    std::string name;
    int32_t mode;
    if (!ScriptArgs(L).req(name).opt(mode, 0)) return 0;
    // Stays 0 when the API has no digest to give, so the script then receives no value, just as
    // for a missing name.
    int results = 0;
    pushOptional(L, results, scriptApi().CGetFileMD5CodeDigest(name, mode));
    return results;
}

int SwitchGlobalTextureLinerFilter(lua_State* L) {
    bool on;
    if (!ScriptArgs(L).req(on)) return 0;
    scriptApi().SwitchGlobalTextureLinerFilter(on);
    return 0;
}

}  // namespace

// Without extern, a const array at namespace scope would be local to this file and could not be
// linked from another. The null pair ends the list, since the array carries no length.
extern const luaL_Reg kAudioStoreFunctions[] = {
    {"OpenAudio", scriptFunction<OpenAudio>},
    {"CloseAudio", scriptFunction<CloseAudio>},
    {"PlaySound2D", scriptFunction<PlaySound2D>},
    {"StopSound2D", scriptFunction<StopSound2D>},
    {"SetVolume", scriptFunction<SetVolume>},
    {"StopAllSounds", scriptFunction<ForAllSounds<&ScriptAPI::StopAllSounds>>},
    {"PauseAllSounds", scriptFunction<ForAllSounds<&ScriptAPI::PauseAllSounds>>},
    {"ResumeAllSounds", scriptFunction<ForAllSounds<&ScriptAPI::ResumeAllSounds>>},
    {"IsBackGoundMusicPlaying", scriptFunction<IsBackGoundMusicPlaying>},
    {"PlayVideo", scriptFunction<PlayVideo>},
    {"LoadPersistendData", scriptFunction<LoadPersistendData>},
    {"PersistendData", scriptFunction<PersistendData>},
    {"WriteExtraData", scriptFunction<WriteExtraData>},
    {"GetExtraData", scriptFunction<GetExtraData>},
    {"CGetFileMD5CodeDigest", scriptFunction<CGetFileMD5CodeDigest>},
    {"SwitchGlobalTextureLinerFilter", scriptFunction<SwitchGlobalTextureLinerFilter>},
    {nullptr, nullptr},
};
