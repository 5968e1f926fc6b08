/*
 * Ties each engine callback to the script global it is read from and to the context text of its
 * error reports. Both lookups index one constant table with the enum's number, without a range
 * check.
 */
#include "game/ScriptCallbacks.h"

namespace {

struct CallbackInfo {
    const char* name;
    const char* context;  // null: errors are not reported
};

// The rows must stand in the order of ScriptCallback: KeyEvent has the value 6, so the row at
// index 6 must be C_KeyEvent. A row inserted here but not in the enum at the same place shifts the
// names after it.
constexpr CallbackInfo kCallbacks[kScriptCallbackCount] = {
    {"C_InitGame", "InitGame"},
    {"C_InitClientCanvas", "pInitCanvas"},
    {"C_OnNetCommand", "OnCommand"},
    {"C_OnNetString", nullptr},
    {"C_MainLoop", "MainLoop"},
    {"C_TouchEvent", nullptr},
    {"C_KeyEvent", "CKeyEvent"},
    {"C_WidgetAnimEvent", "CWidgetAnimEvent"},
    {"C_WidgetKeyEvent", nullptr},
    {"C_WidgetTouchEvent", "WTouchEvent"},
    {"C_WidgetActionEvent", "WActionEvent"},
    {"C_WidgetMouseEvent", "WWidgetMouseEvent"},
    {"C_DrawCmdArrays", nullptr},
    {"C_DrawTopCmdArrays", nullptr},
    {"C_PacketPriority", nullptr},
    {"C_ConnectMemoryPool", nullptr},
    {"C_ClientColors", nullptr},
    {"C_ClientImages", nullptr},
    {"C_OnLoaderEvent", "OnLoaderEvent"},
    {"C_UpdateSDKInfo", "C_UpdateSDKInfo"},
    {"C_OnClientPaused", nullptr},
    {"C_OnClientResumed", nullptr},
    {"C_UpdateAppStoreProductInfo", nullptr},
    {"C_AlixPayResult", nullptr},
    {"C_BackImageFromInternet", nullptr},
    {"C_NotifyString", nullptr},
    {"C_ConnectState", nullptr},
};

}  // namespace

const char* scriptCallbackName(ScriptCallback callback) {
    return kCallbacks[static_cast<size_t>(callback)].name;
}

const char* scriptCallbackContext(ScriptCallback callback) {
    return kCallbacks[static_cast<size_t>(callback)].context;
}
