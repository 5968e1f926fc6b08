// Script functions of widget images, lists, tabs, drop-downs, scroll areas and tree edits.
#include "game/script_api/ScriptFunctions.h"

extern const luaL_Reg kWidgetTreeFunctions[] = {
    {nullptr, nullptr},
};
