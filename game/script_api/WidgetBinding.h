// Shapes shared by the widget functions: each finds its widget by the id in its first argument and, when
// the widget is of the function's kind, applies one toolkit operation. A widget of another kind counts as
// not found. A missing id or another required argument makes the function do nothing and answer no
// values; a widget not found answers the function's none value. Game thread only.
#pragma once

#include <optional>
#include <string>

#include "engine_script/lua.h"
#include "game/ScriptAPI.h"
#include "game/script_api/ScriptFunctions.h"
#include "gui/widget.h"

namespace widgetbinding {

// The widget of the id as kind W, or null.
template <class W = gui::Widget>
W* widgetOf(const std::string& id) {
    return dynamic_cast<W*>(scriptApi().FindWidget(id));
}

inline void pushText(lua_State* L, const std::optional<std::string>& text) {
    if (text) {
        lua_pushlstring(L, text->data(), text->size());
    } else {
        lua_pushnil(L);
    }
}

// A colour as the scripts hold it: 0xAARRGGBB.
inline double colorNumber(const gui::Color& color) {
    return static_cast<double>(static_cast<uint32_t>(color.getRGB()) | (static_cast<uint32_t>(color.a) << 24));
}

inline gui::Color colorOf(uint32_t argb) {
    return gui::Color(argb, static_cast<int>(argb >> 24));
}

// id: one operation without arguments.
template <class W, auto Operation>
int act(lua_State* L) {
    std::string id;
    if (!ScriptArgs(L).req(id)) return 0;
    if (W* w = widgetOf<W>(id)) (w->*Operation)();
    return 0;
}

// id, a required value of the kind Value.
template <class W, class Value, auto Setter>
int set(lua_State* L) {
    std::string id;
    Value value{};
    if (!ScriptArgs(L).req(id).req(value)) return 0;
    if (W* w = widgetOf<W>(id)) (w->*Setter)(value);
    return 0;
}

// id, a boolean taken only when it is one, else Default.
template <class W, auto Setter, bool Default>
int setFlag(lua_State* L) {
    std::string id;
    bool on = Default;
    if (!ScriptArgs(L).req(id).opt(on, Default)) return 0;
    if (W* w = widgetOf<W>(id)) (w->*Setter)(on);
    return 0;
}

// id: an integer, None when not found.
template <class W, auto Getter, int None = 0>
int getInt(lua_State* L) {
    std::string id;
    if (!ScriptArgs(L).req(id)) return 0;
    W* w = widgetOf<W>(id);
    lua_pushnumber(L, w ? static_cast<double>((w->*Getter)()) : None);
    return 1;
}

// id: a boolean, false when not found.
template <class W, auto Getter>
int getFlag(lua_State* L) {
    std::string id;
    if (!ScriptArgs(L).req(id)) return 0;
    W* w = widgetOf<W>(id);
    lua_pushboolean(L, w && (w->*Getter)());
    return 1;
}

// id: a text, nil when not found.
template <class W, auto Getter>
int getText(lua_State* L) {
    std::string id;
    if (!ScriptArgs(L).req(id)) return 0;
    W* w = widgetOf<W>(id);
    pushText(L, w ? std::optional<std::string>((w->*Getter)()) : std::nullopt);
    return 1;
}

}  // namespace widgetbinding
