// Running code in a script state from a test, and a recorder that scripts use to keep what they saw.
#pragma once

#include <string>

#include "engine_script/lauxlib.h"
#include "engine_script/lua.h"

// Scripts call record(name, ...) to keep their arguments as one text "a,b,c" in seen[name],
// note(text) to append a text to the list trace, and results(...) for their arguments as one text
// "a b c".
inline const char kRecorder[] = R"(
seen = {}
trace = {}
function record(name, ...)
  local parts = {}
  for i = 1, select('#', ...) do parts[i] = tostring((select(i, ...))) end
  seen[name] = table.concat(parts, ",")
end
function note(text) trace[#trace + 1] = text end
function results(...)
  local parts = {}
  for i = 1, select('#', ...) do parts[i] = tostring((select(i, ...))) end
  return table.concat(parts, ' ')
end
)";

// Runs code; answers the text of its first result ("nil" without one), its type name when it is no text,
// or "error: <message>". The stack is left as it was.
inline std::string evaluate(lua_State* L, const std::string& code) {
    const int top = lua_gettop(L);
    std::string out;
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        out = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    } else if (lua_isnil(L, -1)) {
        out = "nil";
    } else if (lua_isstring(L, -1)) {
        out = lua_tostring(L, -1);
    } else {
        out = lua_typename(L, lua_type(L, -1));
    }
    lua_settop(L, top);
    return out;
}
