// Script functions of native views, logs, clocks, digests and other system functions.
#include "game/script_api/ScriptFunctions.h"

extern const luaL_Reg kSystemFunctions[] = {
    {nullptr, nullptr},
};
