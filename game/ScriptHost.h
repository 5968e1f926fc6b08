// The one interpreter state of the process and the engine's way into the scripts: start-up of the
// scripts "config" and "game" from the asset archive, `require` of further modules from it, the script
// callbacks with their common calling convention, the start-up tables and switches the host reads, and
// the reports of failing callbacks. Game thread only; reports are posted by the error reporter's thread.
//
// Calling convention of every callback: the stack top is remembered, the bound value and the arguments
// are pushed, the call is protected, an error is reported (unless the callback's errors are ignored),
// and the stack is put back to the remembered top, so that a callback run from inside a script function
// leaves that function's arguments alone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine_net/ConnectionManager.h"
#include "engine_net/GameFrame.h"
#include "game/ErrorReporter.h"
#include "game/ScriptCallbacks.h"

struct lua_State;
class LoaderEvent;
class ScriptAPI;

// A palette or text table handed to the colour text after start-up: entries first..last of values.
template <class Value>
struct TextTableUpdate {
    bool apply = false;
    int first = -1;
    int last = -1;
    std::vector<Value> values;
};
inline constexpr int kPaletteEntries = 100;
inline constexpr int kTextTableEntries = 1037;
inline constexpr size_t kReportLimit = 1023;

// The process-wide debug-client switch (IS_DEBUG_CLIENT, setDebugClient); setting it also sets the
// renderer's and the texture estimate's switch.
bool isDebugClient();
void setDebugClient(bool on);

class ScriptHost : public NetScriptNotifier {
public:
    explicit ScriptHost(ErrorReporter::Limits reportLimits = {});
    ~ScriptHost() override;
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // The host that the script functions and `require` reach: the one most recently made that still lives.
    static ScriptHost* current();

    // State, data handler, libraries, script functions, "config" then "game", callbacks, switches.
    // 1 on success, 0 after a reported failure; the state then stays open with what the scripts defined.
    int loadScript(ScriptAPI* api);
    // Releases the callback references and closes the state.
    void closeScript();
    lua_State* state() const { return L_; }
    ScriptAPI* api() const { return api_; }

    // Loads a module's file as a chunk named after the module, leaving the chunk function or the error
    // message on the stack: the load's result, or 1 with nothing pushed when the file is missing, empty
    // or does not unpack.
    int LoadScriptFromZip(const char* module);

    // A callback with numbers and texts as arguments.
    template <class... Args>
    void call(ScriptCallback callback, const Args&... args) {
        const int top = beginCall(callback, sizeof...(Args));
        if (top < 0) return;
        (pushArgument(args), ...);
        finishCall(callback, top, sizeof...(Args));
    }
    // C_OnLoaderEvent with the event's request id and kind, and for a done event with resource ids the
    // table of handles and their sizes.
    void callLoaderEvent(const LoaderEvent& event);
    // C_UpdateSDKInfo with a text.
    void callUpdateSDKInfo(const std::string& text) { call(ScriptCallback::UpdateSDKInfo, text); }
    // Pushes a callback's bound value (for the draw-command tables); false (nothing pushed) without a state.
    bool pushBound(ScriptCallback callback);
    bool isBound(ScriptCallback callback) const;

    // NetScriptNotifier: C_ConnectState, and C_NotifyString while the notify flag is set; errors dropped.
    void notifyConnectState(int state) override;
    void notifyScriptString(const char* tag, const char* text) override;

    // Reports the message on top of the stack with the context (the stack is not changed).
    void showError(const char* context);

    // Start-up tables.
    std::optional<PacketPriorityTable> readPacketPriority();
    std::array<uint32_t, 4> readConnectMemoryPool();
    TextTableUpdate<uint32_t> readClientColors();
    TextTableUpdate<std::optional<std::string>> readClientImages();

    // Switches read after the scripts ran.
    bool asyncLoad() const { return asyncLoad_; }
    bool useCGameLog() const { return useCGameLog_; }
    bool notifyFlag() const { return notify_; }

    const std::string& errorUrl() const { return errorUrl_; }
    const std::string& errorDir() const { return errorDir_; }
    void setErrorUrl(std::string url) { errorUrl_ = std::move(url); }
    void setErrorDir(std::string dir) { errorDir_ = std::move(dir); }
    ErrorReporter& reporter() { return *reporter_; }

private:
    int beginCall(ScriptCallback callback, int arguments);
    void finishCall(ScriptCallback callback, int top, int arguments);
    void pushNumber(double value);
    void pushText(std::string_view text);
    template <class T>
    void pushArgument(const T& value) {
        if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
            pushNumber(static_cast<double>(value));
        } else {
            pushText(std::string_view(value));
        }
    }

    void openLibraries();
    bool runStartScript(const char* module, const char* loadContext);
    void bindCallbacks();
    void readSwitches();
    // Reads a table-valued callback into pairs; false when it is not a table.
    bool forEachPair(ScriptCallback callback, void (*visit)(lua_State* L, void* data), void* data);

    lua_State* L_ = nullptr;
    ScriptAPI* api_ = nullptr;
    ScriptHost* previous_ = nullptr;
    std::array<int, kScriptCallbackCount> refs_;
    bool notify_ = false;
    bool asyncLoad_ = true;
    bool useCGameLog_ = false;
    std::string errorUrl_;
    std::string errorDir_ = "lualog/lua.log";
    std::unique_ptr<ErrorReporter> reporter_;
};

// The module's unpacked bytes from the asset archive, or nothing.
std::optional<std::vector<uint8_t>> readScriptData(const std::string& path);
