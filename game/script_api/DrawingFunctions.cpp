// Script functions that draw: shapes in the current colour, the colour and the clip rectangle, maps,
// excerpts, texts and text objects; the excerpt frame queries and setters; the text metrics.
#include "engine_script/lua.h"
#include "game/ScriptAPI.h"
#include "game/script_api/ScriptArgs.h"
#include "game/script_api/ScriptFunctions.h"

namespace {

// Sections: shapes and clips; maps and excerpts; texts; excerpt frames; text metrics.

void pushNumbers(lua_State* L, std::initializer_list<double> values) {
    for (double value : values) lua_pushnumber(L, value);
}

// The four colour factors from a stack index on, when all four are numbers.
std::optional<std::array<float, 4>> factorsAt(const ScriptArgs& args, int index) {
    std::array<float, 4> factors{};
    for (int i = 0; i < 4; ++i) {
        if (!args.fetch(index + i, factors[i])) return std::nullopt;
    }
    return factors;
}

// Shapes and clips

template <void (ScriptAPI::*Draw)(float, float, float, float)>
int shape(lua_State* L) {
    float x, y, width, height;
    if (!ScriptArgs(L).req(x).req(y).req(width).req(height)) return 0;
    (scriptApi().*Draw)(x, y, width, height);
    return 0;
}

int SetColor(lua_State* L) {
    uint32_t argb;
    if (!ScriptArgs(L).req(argb)) return 0;
    scriptApi().SetColor(argb);
    return 0;
}

// ClipRegion(x, y, width, height): back to the saved clip, then intersected with the canvas rectangle.
int ClipRegion(lua_State* L) {
    float x, y, width, height;
    if (!ScriptArgs(L).req(x).req(y).req(width).req(height)) return 0;
    scriptApi().ClipRegion(x, y, width, height, 2);
    return 0;
}

// Maps and excerpts

// DrawMap(handle, mode, x, y [, viewX, viewY [, flag]]): the flag is accepted and not used.
int DrawMap(lua_State* L) {
    int64_t handle;
    MapDraw draw;
    if (!ScriptArgs(L).req(handle).req(draw.mode).req(draw.x).req(draw.y).opt(draw.viewX, 0).opt(draw.viewY, 0)) {
        return 0;
    }
    scriptApi().DrawMap(handle, draw);
    return 0;
}

// DrawResExcerpt(handle, x, y [, sx, sy, blend, angle [, c1, c2, c3, c4]]).
int DrawResExcerpt(lua_State* L) {
    int64_t handle;
    ExcerptDraw draw;
    ScriptArgs args(L);
    args.req(handle).req(draw.x).req(draw.y);
    args.opt(draw.scaleX, 1).opt(draw.scaleY, 1).opt(draw.blend, 0).opt(draw.angle, 0);
    if (!args) return 0;
    if (args.reading()) draw.factors = factorsAt(args, args.next());
    scriptApi().DrawResExcerpt(handle, draw);
    return 0;
}

// DrawImageExcerpt(handle, x, y, sub-image [, flip, blend, sx [, sy] [, angle [, c1, c2, c3, c4]]]): with
// sx given, sy and angle are each read when they are numbers, and the factors only after an angle.
int DrawImageExcerpt(lua_State* L) {
    int64_t handle;
    ExcerptDraw draw;
    ScriptArgs args(L);
    args.req(handle).req(draw.x).req(draw.y).req(draw.subImage);
    args.opt(draw.flip, 0).opt(draw.blend, 0).opt(draw.scaleX, 1);
    if (!args) return 0;
    if (args.lastGiven()) {
        const int sy = args.next();
        if (!args.fetch(sy, draw.scaleY)) draw.scaleY = 1;
        if (args.fetch(sy + 1, draw.angle)) draw.factors = factorsAt(args, sy + 2);
    }
    scriptApi().DrawImageExcerpt(handle, draw);
    return 0;
}

// DrawSubImageExcerpt(handle, x, y, srcX, srcY, srcW, srcH [, sub-image, flip, blend, sx, sy, angle]).
int DrawSubImageExcerpt(lua_State* L) {
    int64_t handle;
    SourceRegion region;
    ExcerptDraw draw;
    ScriptArgs args(L);
    args.req(handle).req(draw.x).req(draw.y).req(region.x).req(region.y).req(region.width).req(region.height);
    args.opt(draw.subImage, -1).opt(draw.flip, 0).opt(draw.blend, 0).opt(draw.scaleX, 1).opt(draw.scaleY, 1);
    args.opt(draw.angle, 0);
    if (!args) return 0;
    scriptApi().DrawSubImageExcerpt(handle, region, draw);
    return 0;
}

// Texts

// DrawStringObject(handle, x, y, colour [, mode, size, style]).
int DrawStringObject(lua_State* L) {
    int64_t handle;
    TextDraw draw;
    if (!ScriptArgs(L).req(handle).req(draw.x).req(draw.y).req(draw.color).opt(draw.anchor, 0).opt(draw.size, 12).opt(
            draw.style, 0)) {
        return 0;
    }
    scriptApi().DrawStringObject(handle, draw);
    return 0;
}

// DrawShaderStringObject(handle, x, y, colour [, mode, size, s1, s2, s3, shadow colour]).
int DrawShaderStringObject(lua_State* L) {
    int64_t handle;
    ShadowTextDraw draw;
    ScriptArgs args(L);
    args.req(handle).req(draw.x).req(draw.y).req(draw.color).opt(draw.anchor, 0).opt(draw.size, 12);
    args.opt(draw.value, 0).opt(draw.dx, 0).opt(draw.dy, 0).opt(draw.shadowColor, 0);
    if (!args) return 0;
    scriptApi().DrawShaderStringObject(handle, draw);
    return 0;
}

// DrawString(text, x, y, colour [, anchor, size, style]).
int DrawString(lua_State* L) {
    std::string text;
    TextDraw draw;
    if (!ScriptArgs(L).req(text).req(draw.x).req(draw.y).req(draw.color).opt(draw.anchor, 0).opt(draw.size, 12).opt(
            draw.style, 0)) {
        return 0;
    }
    scriptApi().DrawString(text, draw);
    return 0;
}

// DrawShaderString(text, x, y, colour [, anchor, size, spare, dx, dy, shadow colour]): the spare value is
// accepted and not used.
int DrawShaderString(lua_State* L) {
    std::string text;
    ShadowTextDraw draw;
    float spare;
    ScriptArgs args(L);
    args.req(text).req(draw.x).req(draw.y).req(draw.color).opt(draw.anchor, 0).opt(draw.size, 12);
    args.opt(spare, 0).opt(draw.dx, 0).opt(draw.dy, 0).opt(draw.shadowColor, 0);
    if (!args) return 0;
    scriptApi().DrawShaderString(text, draw);
    return 0;
}

// Excerpt frames

// GetExcerptInfo(handle): values 1 to 6 of the excerpt's record.
int GetExcerptInfo(lua_State* L) {
    int64_t handle;
    if (!ScriptArgs(L).req(handle)) return 0;
    const ExcerptRecord record = scriptApi().GetExcerptInfo(handle);
    for (int i = 0; i < 6; ++i) lua_pushnumber(L, record[i]);
    return 6;
}

int GetCurrentFrameSize(lua_State* L) {
    int64_t handle;
    if (!ScriptArgs(L).req(handle)) return 0;
    const FrameSize size = scriptApi().GetCurrentFrameSize(handle);
    pushNumbers(L, {double(size.width), double(size.height), double(size.left), double(size.top), double(size.index)});
    return 5;
}

int SetCurrentFrameIndex(lua_State* L) {
    int64_t handle;
    int32_t index;
    if (!ScriptArgs(L).req(handle).req(index)) return 0;
    scriptApi().SetCurrentFrameIndex(handle, index);
    return 0;
}

int GetAnimFrameSize(lua_State* L) {
    int64_t handle;
    if (!ScriptArgs(L).req(handle)) return 0;
    lua_pushnumber(L, scriptApi().GetAnimFrameSize(handle));
    return 1;
}

// ExcerptAutoRun(handle): the update's result and the frame index now current.
int ExcerptAutoRun(lua_State* L) {
    int64_t handle;
    if (!ScriptArgs(L).req(handle)) return 0;
    const IntPair result = scriptApi().ExcerptAutoRun(handle);
    pushNumbers(L, {double(result.first), double(result.second)});
    return 2;
}

// GetSubImageExSize(handle, sub-image): its width and height.
int GetSubImageExSize(lua_State* L) {
    int64_t handle;
    int32_t subImage;
    if (!ScriptArgs(L).req(handle).req(subImage)) return 0;
    const IntPair size = scriptApi().GetSubImageExSize(handle, subImage);
    pushNumbers(L, {double(size.first), double(size.second)});
    return 2;
}

// setAnimFixedFrame(handle [, value]): the end mode or fixed frame, -1 when not given.
int setAnimFixedFrame(lua_State* L) {
    int64_t handle;
    int32_t value;
    if (!ScriptArgs(L).req(handle).opt(value, -1)) return 0;
    scriptApi().setAnimFixedFrame(handle, value);
    return 0;
}

// setAnimRunRate(handle, rate [, count]): count 0 (or none) sets the rate of every animation.
int setAnimRunRate(lua_State* L) {
    int64_t handle;
    float rate;
    int32_t count;
    if (!ScriptArgs(L).req(handle).req(rate).opt(count, 0)) return 0;
    scriptApi().setAnimRunRate(handle, rate, count);
    return 0;
}

// SetImageScale(handle [, scale]) and SetAnimScale: tenths, 10 when not given.
template <void (ScriptAPI::*Set)(int64_t, float)>
int setScale(lua_State* L) {
    int64_t handle;
    float scale;
    if (!ScriptArgs(L).req(handle).opt(scale, 10)) return 0;
    (scriptApi().*Set)(handle, scale);
    return 0;
}

// SetImageAngle(handle [, angle]) and SetAnimAngle: 0 when not given.
template <void (ScriptAPI::*Set)(int64_t, int)>
int setAngle(lua_State* L) {
    int64_t handle;
    int32_t angle;
    if (!ScriptArgs(L).req(handle).opt(angle, 0)) return 0;
    (scriptApi().*Set)(handle, angle);
    return 0;
}

// Text metrics

// GetFontInfo([text [, size]]): line height times the lines, and width; the size is read only after a
// text, and the text only when it is a string.
int GetFontInfo(lua_State* L) {
    std::string text = "a";
    int32_t size = 0;
    if (lua_type(L, 1) == LUA_TSTRING) {
        ScriptArgs(L).req(text).opt(size, 0);
    }
    const TextSize measured = scriptApi().GetFontInfo(text, size);
    pushNumbers(L, {double(measured.height), double(measured.width)});
    return 2;
}

// GetStringWidth(text, size): 0 when either is missing.
int GetStringWidth(lua_State* L) {
    std::string text;
    int32_t size;
    lua_pushnumber(L, ScriptArgs(L).req(text).req(size) ? scriptApi().GetStringWidth(text, size) : 0);
    return 1;
}

int GetStringHeight(lua_State* L) {
    lua_pushnumber(L, 0);
    return 1;
}

}  // namespace

extern const luaL_Reg kDrawingFunctions[] = {
    {"GetExcerptInfo", scriptFunction<GetExcerptInfo>},
    {"GetCurrentFrameSize", scriptFunction<GetCurrentFrameSize>},
    {"SetCurrentFrameIndex", scriptFunction<SetCurrentFrameIndex>},
    {"GetAnimFrameSize", scriptFunction<GetAnimFrameSize>},
    {"ExcerptAutoRun", scriptFunction<ExcerptAutoRun>},
    {"GetSubImageExSize", scriptFunction<GetSubImageExSize>},
    {"ResetAnimFrame", scriptFunction<withHandle<&ScriptAPI::ResetAnimFrame>>},
    {"setAnimFixedFrame", scriptFunction<setAnimFixedFrame>},
    {"setAnimRunRate", scriptFunction<setAnimRunRate>},
    {"DrawMap", scriptFunction<DrawMap>},
    {"DrawResExcerpt", scriptFunction<DrawResExcerpt>},
    {"DrawImageExcerpt", scriptFunction<DrawImageExcerpt>},
    {"DrawSubImageExcerpt", scriptFunction<DrawSubImageExcerpt>},
    {"DrawStringObject", scriptFunction<DrawStringObject>},
    {"DrawShaderStringObject", scriptFunction<DrawShaderStringObject>},
    {"DrawString", scriptFunction<DrawString>},
    {"DrawShaderString", scriptFunction<DrawShaderString>},
    {"DrawRect", scriptFunction<shape<&ScriptAPI::DrawRect>>},
    {"FillRect", scriptFunction<shape<&ScriptAPI::FillRect>>},
    {"DrawLine", scriptFunction<shape<&ScriptAPI::DrawLine>>},
    {"SetColor", scriptFunction<SetColor>},
    {"ClipRegion", scriptFunction<ClipRegion>},
    {"SetClipRegion", scriptFunction<shape<&ScriptAPI::SetClipRegion>>},
    {"SaveCanvas", scriptFunction<withoutArguments<&ScriptAPI::SaveCanvas>>},
    {"RestoreCanvas", scriptFunction<withoutArguments<&ScriptAPI::RestoreCanvas>>},
    {"SetImageScale", scriptFunction<setScale<&ScriptAPI::SetImageScale>>},
    {"SetImageAngle", scriptFunction<setAngle<&ScriptAPI::SetImageAngle>>},
    {"SetAnimScale", scriptFunction<setScale<&ScriptAPI::SetAnimScale>>},
    {"SetAnimAngle", scriptFunction<setAngle<&ScriptAPI::SetAnimAngle>>},
    {"GetFontInfo", scriptFunction<GetFontInfo>},
    {"GetStringWidth", scriptFunction<GetStringWidth>},
    {"GetStringHeight", scriptFunction<GetStringHeight>},
    {nullptr, nullptr},
};
