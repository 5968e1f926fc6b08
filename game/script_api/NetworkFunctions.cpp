// Script functions of packets and the connection.
#include "game/script_api/ScriptFunctions.h"

extern const luaL_Reg kNetworkFunctions[] = {
    {nullptr, nullptr},
};
