// Script functions of packets and the connection: connecting, building and sending packets, reading the
// packet being delivered through C_OnNetCommand, and the packet cipher's set-up.
#include "engine_net/PacketCipher.h"
#include "engine_script/lua.h"
#include "game/ScriptAPI.h"
#include "game/script_api/ScriptArgs.h"
#include "game/script_api/ScriptFunctions.h"

namespace {

void pushText(lua_State* L, const std::string& text) {
    lua_pushlstring(L, text.data(), text.size());
}

// ConnectToHost(host, port [, decoder]): the connection manager's result; the outcome arrives later as
// C_ConnectState.
int ConnectToHost(lua_State* L) {
    std::string host;
    int32_t port;
    ScriptArgs args(L);
    if (!args.req(host).req(port)) return 0;
    std::optional<std::string> decoder;
    if (lua_type(L, 3) == LUA_TSTRING) decoder = lua_tostring(L, 3);
    lua_pushnumber(L, scriptApi().ConnectToHost(host, port, decoder));
    return 1;
}

// C_GetHostIPInUrl(host): the first IPv4 address in dotted form, or nothing.
int C_GetHostIPInUrl(lua_State* L) {
    std::string host;
    if (!ScriptArgs(L).req(host)) return 0;
    const std::optional<std::string> address = scriptApi().C_GetHostIPInUrl(host);
    if (!address) return 0;
    pushText(L, *address);
    return 1;
}

// NetPacketprepare(command, subcommand [, text1, number1, proxyA, proxyB, text2]): the two texts and
// the first number are accepted and not used.
int NetPacketprepare(lua_State* L) {
    int64_t command;
    int32_t subcommand, number1, proxyA, proxyB;
    std::string text1, text2;
    ScriptArgs args(L);
    args.req(command).req(subcommand).opt(text1, "").opt(number1, 0).opt(proxyA, 0).opt(proxyB, 0).opt(text2, "");
    if (!args) return 0;
    scriptApi().NetPacketprepare(command, subcommand, proxyA, proxyB);
    return 0;
}

// PacketAddI(value, width): a 1-, 2-, 4- or 8-byte big-endian integer.
int PacketAddI(lua_State* L) {
    int64_t value;
    int32_t width;
    if (!ScriptArgs(L).req(value).req(width)) return 0;
    scriptApi().PacketAddI(value, width);
    return 0;
}

// PacketAddString(text): a 16-bit length, then the bytes.
int PacketAddString(lua_State* L) {
    std::string text;
    if (!ScriptArgs(L).req(text)) return 0;
    scriptApi().PacketAddString(text);
    return 0;
}

// PacketChars(text): the bytes alone.
int PacketChars(lua_State* L) {
    std::string text;
    if (!ScriptArgs(L).req(text)) return 0;
    scriptApi().PacketChars(text);
    return 0;
}

// UnpackInt(width): a signed 1-, 2-, 4- or 8-byte integer; 0 for other widths.
int UnpackInt(lua_State* L) {
    int32_t width;
    if (!ScriptArgs(L).req(width)) return 0;
    lua_pushnumber(L, static_cast<lua_Number>(scriptApi().UnpackInt(width)));
    return 1;
}

// UnpackString(): always one text, empty when nothing was read.
int UnpackString(lua_State* L) {
    pushText(L, scriptApi().UnpackString());
    return 1;
}

// UnpackChars(count): count & 0xFF bytes as a text, up to its first zero byte.
int UnpackChars(lua_State* L) {
    int32_t count;
    if (!ScriptArgs(L).req(count)) return 0;
    pushText(L, scriptApi().UnpackChars(count));
    return 1;
}

// UnpackStreams(flag): flag 1 keeps the block for PacketCode, another flag skips it.
int UnpackStreams(lua_State* L) {
    int32_t flag;
    if (!ScriptArgs(L).req(flag)) return 0;
    scriptApi().UnpackStreams(flag);
    return 0;
}

// UnpackImage(count): the handle of an image made of the next count bytes.
int UnpackImage(lua_State* L) {
    int32_t count;
    if (!ScriptArgs(L).req(count)) return 0;
    lua_pushnumber(L, static_cast<lua_Number>(scriptApi().UnpackImage(count)));
    return 1;
}

// UnpackZipData(length, size): the inflated block arrives later as a packet of its own.
int UnpackZipData(lua_State* L) {
    int32_t length, size;
    if (!ScriptArgs(L).req(length).req(size)) return 0;
    scriptApi().UnpackZipData(length, size);
    return 0;
}

// PacketCode(mode, keyValue [, width, seed, count]): each argument counts when it is a number.
int PacketCode(lua_State* L) {
    PacketCodeArgs code;
    std::optional<int64_t>* slots[] = {&code.mode, &code.keyValue, &code.width, &code.seed, &code.count};
    const ScriptArgs args(L);
    for (int i = 0; i < 5; ++i) {
        int64_t value;
        if (args.fetch(i + 1, value)) *slots[i] = value;
    }
    scriptApi().PacketCode(code);
    return 0;
}

}  // namespace

extern const luaL_Reg kNetworkFunctions[] = {
    {"CloseSession", scriptFunction<withoutArguments<&ScriptAPI::CloseSession>>},
    {"ConnectToHost", scriptFunction<ConnectToHost>},
    {"C_GetHostIPInUrl", scriptFunction<C_GetHostIPInUrl>},
    {"SendPacket", scriptFunction<withoutArguments<&ScriptAPI::SendPacket>>},
    {"NetPacketprepare", scriptFunction<NetPacketprepare>},
    {"UnpackInt", scriptFunction<UnpackInt>},
    {"UnpackString", scriptFunction<UnpackString>},
    {"UnpackChars", scriptFunction<UnpackChars>},
    {"UnpackImage", scriptFunction<UnpackImage>},
    {"UnpackZipData", scriptFunction<UnpackZipData>},
    {"PacketAddI", scriptFunction<PacketAddI>},
    {"PacketAddString", scriptFunction<PacketAddString>},
    {"PacketChars", scriptFunction<PacketChars>},
    {"CClearPacketBuffer", scriptFunction<withoutArguments<&ScriptAPI::CClearPacketBuffer>>},
    {"PacketCode", scriptFunction<PacketCode>},
    {"UnpackStreams", scriptFunction<UnpackStreams>},
    {nullptr, nullptr},
};
