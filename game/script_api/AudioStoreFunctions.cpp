// Script functions of audio, video and the key/value store.
#include "game/script_api/ScriptFunctions.h"

extern const luaL_Reg kAudioStoreFunctions[] = {
    {nullptr, nullptr},
};
