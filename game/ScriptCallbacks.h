// The script callbacks the engine calls, in the order in which the host binds them.
#pragma once

#include <cstddef>

enum class ScriptCallback : int {
    InitGame,
    InitClientCanvas,
    OnNetCommand,
    OnNetString,
    MainLoop,
    TouchEvent,
    KeyEvent,
    WidgetAnimEvent,
    WidgetKeyEvent,
    WidgetTouchEvent,
    WidgetActionEvent,
    WidgetMouseEvent,
    DrawCmdArrays,
    DrawTopCmdArrays,
    PacketPriority,
    ConnectMemoryPool,
    ClientColors,
    ClientImages,
    OnLoaderEvent,
    UpdateSDKInfo,
    OnClientPaused,
    OnClientResumed,
    UpdateAppStoreProductInfo,
    AlixPayResult,
    BackImageFromInternet,
    NotifyString,
    ConnectState,
};

inline constexpr size_t kScriptCallbackCount = static_cast<size_t>(ScriptCallback::ConnectState) + 1;

// The global each callback is read from ("C_InitGame", ...).
const char* scriptCallbackName(ScriptCallback callback);
// The context text of its error reports; null for the callbacks whose errors are never reported.
const char* scriptCallbackContext(ScriptCallback callback);
