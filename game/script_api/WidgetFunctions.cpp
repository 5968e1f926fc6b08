// Script functions of widget geometry, colours, listeners, captions, text and selection.
#include "game/script_api/ScriptFunctions.h"

extern const luaL_Reg kWidgetFunctions[] = {
    {nullptr, nullptr},
};
