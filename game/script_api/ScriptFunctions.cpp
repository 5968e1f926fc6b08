/*
 * Joins the per-group row tables into the globals that scripts call, and holds the one game object
 * behind them. Registration indexes the rows of all groups by name, then walks the name list and
 * sets a global for each name it finds. At call time a registered function enters through
 * guardScriptFunction, which runs the binding's body, and the body reaches the game through
 * scriptApi. The object therefore has to be set before scripts call functions that use it, while
 * registration itself does not need it.
 */
#include "game/script_api/ScriptFunctions.h"

#include <map>
#include <string>

#include "engine_script/lua.h"
#include "engine_util/PlatformServices.h"
#include "gui/exception.h"

namespace {

// Registration order of the script functions.
constexpr std::string_view kNames[] = {
    "GameGC", "GetAssetConfig", "C_GameLog", "GameLog", "C_ShowAsyncView", "C_CloseAsyncView",
    "C_GetTickCount", "GetExcerptInfo", "GetCurrentFrameSize", "SetCurrentFrameIndex", "GetAnimFrameSize",
    "ExcerptAutoRun", "GetSubImageExSize", "ResetAnimFrame", "setAnimFixedFrame", "setAnimRunRate",
    "DrawMap", "DrawResExcerpt", "DrawImageExcerpt", "DrawSubImageExcerpt", "DrawStringObject",
    "DrawShaderStringObject", "DrawString", "DrawShaderString", "DrawRect", "FillRect", "DrawLine",
    "SetColor", "ClipRegion", "SetClipRegion", "SaveCanvas", "RestoreCanvas", "ReadResExFromZip",
    "InitClientMapData", "SetResTextureLevel", "SetFpsShow", "ClientBeginRecordRes", "ClientEndRecordRes",
    "ClientCheckMemoryOn", "ClientCheckMemoryOff", "ClientLogToFileOn", "ClientLogToFileOff",
    "ClientGetDiffResStart", "ClientGetDiffResEnd", "ClientGetImageList", "setDebugClient", "CloseSession",
    "ConnectToHost", "C_GetHostIPInUrl", "SendPacket", "NetPacketprepare", "UnpackInt", "UnpackString",
    "UnpackChars", "UnpackImage", "UnpackZipData", "PacketAddI", "PacketAddString", "PacketChars",
    "CClearPacketBuffer", "PacketCode", "LoaderSendRequest", "LoaderPrepare", "LoaderAddRequest",
    "ReleaseCObject", "CreateCStringObject", "SetImageScale", "SetImageAngle", "SetAnimScale",
    "SetAnimAngle", "SetUiSizeFactor", "IsBlock", "CheckBlockPosition", "GetFontInfo", "GetStringWidth",
    "GetStringHeight", "_LoadUI", "LoadSubUI", "_ReleaseUI", "ReleaseAllUI", "FindWidget", "WCloneWidget",
    "WCloneWidgetEx", "WGetParent", "WSetWidth", "WGetWidth", "WSetHeight", "WGetHeight", "WSetSize",
    "WGetX", "WGetY", "WSetX", "WSetY", "WSetPosition", "WSetDimension", "WGetDimension", "WSetVisible",
    "WIsVisible", "WSetForegroundColor", "WSetBaseColor", "WGetBaseColor", "WGetBackgroundColor",
    "WSetBackgroundColor", "WGetForegroundColor", "WAddActionListener", "WRemoveActionListener",
    "WAddMouseEventListener", "WRemoveMouseEventListener", "WAddMouseListener", "WRemoveMouseListener",
    "WAddKeyListener", "WRemoveKeyListener", "_WAddWidgetListener", "WRemoveWidgetListener",
    "WSetActionEventId", "WSetId", "WGetActionEventId", "WDistributeActionEvent",
    "WSetWidgetActionTimeInterval", "WSetCaption", "WGetCaption", "WSetCaptionWithY", "WSetCaptionEx",
    "WSetAlignment", "WSetDrawImage", "WSetNineGrid", "WGetNineGrid", "WSetIcon", "WSetIconByResobject",
    "WGetIcon", "WRelaceWidgetImageAt", "WRemoveImageAt", "WTextFieldText", "WGetWidgetText",
    "WSetTextFieldText", "WSetTabCaption", "WSetSelectedTab", "WGetSelectedTabIndex", "WGetSelected",
    "WAddElements", "WAddElementsWithImage", "WListBoxClearElements", "WListSetSelectIndex",
    "WListSetAutoNewLine", "WSetListMaxElements", "WSetScrollFromBack", "WSetScrollAnimation",
    "WScrollGetContent", "WGetCurrentWinId", "WFindExistWinId", "WRequestFocus", "WSetAnimation",
    "WShowAnimation", "WSetViewFactor", "WSetTouchScale", "WSetMultiTextBox", "WRemoveWidget",
    "WClearWidget", "WAddWidgetToContainer", "WAdjustAlignment", "WMoveToTop", "WMoveToBottom",
    "WClearDropDown", "WAddElementsToDropDown", "WGetDropDownSelected", "WSetOpaque", "WSetWidgetDisappear",
    "WSetRowsAndColumns", "WSetWidgetSelected", "WIsWidgetSelected", "WSetEditEnable", "WSetTextRestrict",
    "WSetWidgetFocusable", "WSetWidgetEnable", "WGetSelectedOfRadioGroup", "WSetRadioGroup",
    "WSetRadioGroupMaxSelection", "WSetIconResobjectTransform", "LoadScriptAndCall", "setRoleProperty",
    "OpenAudio", "CloseAudio", "PlaySound2D", "StopSound2D", "StopAllSounds", "SetVolume", "PauseAllSounds",
    "ResumeAllSounds", "IsBackGoundMusicPlaying", "PlayVideo", "QuitGame", "SetClientVersionName",
    "LoadPersistendData", "PersistendData", "WriteExtraData", "GetExtraData", "CGetFileMD5CodeDigest",
    "BeginGetImgFromInternet", "BitAnd", "BitOr", "BitXOr", "BitNot", "BitRightShift", "BitLeftShift",
    "SwitchGlobalTextureLinerFilter", "UnpackStreams", "WSetTextBoxALignMent", "WGetTextBoxLineNum",
    "WGetListBoxNrowHeight", "SetClientValue",
};

// The order here does not affect the order of registration, which follows kNames. It matters only
// if two groups hold a row of the same name: the earlier group's row is then the one registered.
const luaL_Reg* const kGroups[] = {
    kHostFunctions,   kDrawingFunctions,    kResourceFunctions,   kNetworkFunctions,   kDiagnosticFunctions,
    kWindowFunctions, kWidgetFunctions,     kWidgetTreeFunctions, kAudioStoreFunctions, kSystemFunctions,
};

// Shared by all bindings and not owned here; null until setScriptApi is called.
ScriptAPI* g_api = nullptr;

}  // namespace

// The span views a static array, so it stays valid after the call; the same holds for
// scriptFunctionNames.
std::span<const luaL_Reg* const> scriptFunctionGroups() {
    return kGroups;
}

std::span<const std::string_view> scriptFunctionNames() {
    return kNames;
}

// Works in two passes so that kNames alone decides which functions become globals and in what
// order. For example, GameGC comes first in kNames, its row is found among those of
// kResourceFunctions, and that row's function becomes the global GameGC. A row whose name is not
// in kNames stays unregistered, so a new function needs both a row and a name.
void registerScriptFunctions(lua_State* L) {
    // The keys only view the names in the row tables, so no text is copied.
    std::map<std::string_view, lua_CFunction> rows;
    for (const luaL_Reg* group : kGroups) {
        // The null name of the closing row ends the walk, so each table must keep that row last.
        // emplace leaves an existing key alone, so the first row of a name wins.
        for (const luaL_Reg* row = group; row->name; ++row) rows.emplace(row->name, row->func);
    }
    for (std::string_view name : kNames) {
        // lua_setfield needs zero-terminated text, which a string_view does not promise, hence the
        // copy.
        const std::string global(name);
        const auto row = rows.find(name);
        if (row == rows.end()) continue;  // every name has a row: the function table's test checks it
        lua_pushcclosure(L, row->second, 0);
        // Pops the function just pushed, so the stack is level after each name; an existing global
        // of that name is replaced.
        lua_setfield(L, LUA_GLOBALSINDEX, global.c_str());
    }
}

// Precondition: setScriptApi has been given a live object, since the pointer is dereferenced
// without a test.
ScriptAPI& scriptApi() {
    return *g_api;
}

void setScriptApi(ScriptAPI* api) {
    g_api = api;
}

// The body arrives as a template argument of scriptFunction, so each wrapped binding is still a
// plain lua_CFunction that fits a luaL_Reg row.
int guardScriptFunction(lua_State* L, lua_CFunction body) {
    try {
        return body(L);
    } catch (const gui::Exception& e) {
        platformLog("script function: %s (%s, %s:%d)", e.getMessage().c_str(), e.getFunction().c_str(),
                    e.getFilename().c_str(), e.getLine());
        // Zero results makes Lua ignore values the body pushed before the throw; what the body
        // already did to the game is not undone.
        return 0;
    }
}
