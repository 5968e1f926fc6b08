/*
 * Runs the game's Lua scripts in one interpreter state. loadScript opens the libraries, runs the
 * modules config and game, and then keeps the callback globals as registry references. Engine
 * events pass through beginCall, the pushed arguments and finishCall, which makes a protected call
 * and restores the stack; a failure goes to showError, which drops texts the reporter already
 * knows. Script bytes come from the archive through readScriptData, for start modules and require
 * alike. The readers at the end copy script tables into C++ tables of fixed size.
 */
#include "game/ScriptHost.h"

// Sections: debug switch and data handler; start-up (loadScript and its steps); callbacks; reports;
// start-up tables.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine_res/Map.h"
#include "engine_res/ResSettings.h"
#include "engine_res/ResourceManager.h"
#include "engine_res/GameLoader.h"
#include "engine_script/lauxlib.h"
#include "engine_script/lua.h"
#include "engine_script/lualib.h"
#include "engine_util/PlatformServices.h"
#include "engine_util/QD_AllocManager.h"
#include "engine_util/TextureData.h"
#include "engine_video/opengl/gles_graphics.h"
#include "game/Dt5Codec.h"
#include "game/HostServices.h"
#include "game/ScriptAPI.h"
#include "game/script_api/ScriptArgs.h"
#include "game/script_api/ScriptFunctions.h"
#include "gui/exception.h"

namespace {

// The newest host. Each host remembers the one before it, and its destructor puts that one back.
ScriptHost* g_current = nullptr;
constexpr bool kLoadOldVersionDefault = true;
bool g_debugClient = false;

// require asks this for a module's bytes: a malloc'd copy that the package loader frees.
// A GUI exception that a script function let through reaches the script as an error with its
// message and place, not as a bare type name.
int guiExceptionText(char* buff, size_t size) {
    // Rethrows the exception being handled to learn its type, so this may run only inside a catch
    // handler; with no exception in flight, throw would end the program. 1 means buff was filled,
    // cut to size where needed.
    try {
        throw;
    } catch (const gui::Exception& e) {
        std::snprintf(buff, size, "%s (in %s, %s:%d)", e.getMessage().c_str(), e.getFunction().c_str(),
                      e.getFilename().c_str(), e.getLine());
        return 1;
    } catch (...) {
        return 0;
    }
}

// The outputs are written only on success, so a missing or empty module leaves both as the caller
// set them.
void dataHandler(char** block, const char* name, size_t* size) {
    if (!block || !name || !size) return;
    std::optional<std::vector<uint8_t>> bytes = readScriptData(dt5::modulePath(name));
    if (!bytes || bytes->empty()) return;
    char* copy = static_cast<char*>(std::malloc(bytes->size()));
    if (!copy) return;
    std::memcpy(copy, bytes->data(), bytes->size());
    *block = copy;
    *size = bytes->size();
}

// Library functions that would let downloaded scripts run commands or native code; the upvalue is the name.
int withheldLibraryFunction(lua_State* L) {
    return luaL_error(L, "%s is not available", lua_tostring(L, lua_upvalueindex(1)));
}

// Replaces the function in the library's table with a closure that raises an error naming it, such
// as "os.execute is not available". lua_pushcclosure pops the name and lua_setfield pops the
// closure, which leaves only the library for the final pop.
void withhold(lua_State* L, const char* library, const char* function) {
    lua_getglobal(L, library);
    if (lua_istable(L, -1)) {
        lua_pushfstring(L, "%s.%s", library, function);
        lua_pushcclosure(L, withheldLibraryFunction, 1);
        lua_setfield(L, -2, function);
    }
    lua_pop(L, 1);
}

}  // namespace

bool isDebugClient() {
    return g_debugClient;
}

// The renderer and the texture code are told separately, so switch debugging through this function
// to keep all three in step.
void setDebugClient(bool on) {
    g_debugClient = on;
    setRendererDebugClient(on);
    setTextureDebugClient(on);
}

// No value means either that the file is missing or that it could not be decoded; only the first
// is logged here. The raw buffer belongs to this function and goes back to QD_AllocManager once
// decode has read it.
std::optional<std::vector<uint8_t>> readScriptData(const std::string& path) {
    uint32_t size = 0;
    uint8_t* raw = ResourceManager::getInstance()->readFileFromZip(getResourcesPathCString(), path.c_str(), &size);
    if (!raw) {
        platformLog("script %s: not found", path.c_str());
        return std::nullopt;
    }
    std::optional<std::vector<uint8_t>> bytes = dt5::decode(raw, size, path.c_str());
    QD_AllocManager::getInstance().free(&raw);
    return bytes;
}

// Start-up

ScriptHost::ScriptHost(ErrorReporter::Limits reportLimits)
    : previous_(g_current), reporter_(std::make_unique<ErrorReporter>(reportLimits)) {
    // LUA_REFNIL marks a callback as unbound, so isBound answers false until a script has been
    // loaded.
    refs_.fill(LUA_REFNIL);
    g_current = this;
}

ScriptHost::~ScriptHost() {
    // Must run before g_current changes, because closeScript clears the script API only while this
    // host is the current one.
    closeScript();
    if (g_current == this) g_current = previous_;
}

ScriptHost* ScriptHost::current() {
    return g_current;
}

// Answers 1 when both start modules ran, else 0. The API and the data handler are set before any
// script runs, since the start modules may already call script functions or require others. If a
// start module fails, the state stays open with its callbacks unbound until the next load or the
// destructor closes it.
int ScriptHost::loadScript(ScriptAPI* api) {
    closeScript();
    const std::string url = gameHostServices().luaLogUrl();
    // An empty URL keeps the one already set.
    if (!url.empty()) errorUrl_ = url;
    errorDir_ = gameHostServices().luaLogPath();
    platformLog("lua_error_url: %s, lua_error_dir: %s", errorUrl_.c_str(), errorDir_.c_str());

    api_ = api;
    setScriptApi(api);
    L_ = luaL_newstate();
    if (!L_) {
        platformLog("loadScript: no interpreter state");
        return 0;
    }
    lua_setexceptiontext(L_, guiExceptionText);
    dt5::initLzo();
    lua_setdatahandler(dataHandler);
    openLibraries();
    registerScriptFunctions(L_);
    lua_pushboolean(L_, 1);
    lua_setglobal(L_, "C_IS_ENCRYPT");
    // Resources the scripts read while they start are read with the host's default file layout; their
    // own LOADIN_OLD_VERSION counts once they have run.
    setLoadOldVersion(kLoadOldVersionDefault);

    // config runs first, so game can use the globals it defines; when config fails, game is not
    // tried.
    if (!runStartScript("config", "loadScript") || !runStartScript("game", "loadScript pcall")) return 0;
    bindCallbacks();
    readSwitches();
    lua_settop(L_, 0);
    return 1;
}

void ScriptHost::openLibraries() {
    luaL_openlibs(L_);
    luaopen_base(L_);
    luaopen_table(L_);
    luaopen_string(L_);
    luaopen_math(L_);
    lua_settop(L_, 0);
    // In Lua 5.1 these two openers replace the environment of the running C function, so they must
    // be called as C functions; a direct call from here has no such environment.
    lua_cpcall(L_, luaopen_io, nullptr);
    lua_cpcall(L_, luaopen_package, nullptr);
    lua_settop(L_, 0);
    // Modules come only from the archive, through the data handler.
    lua_getglobal(L_, "package");
    if (lua_istable(L_, -1)) {
        lua_pushstring(L_, "");
        lua_setfield(L_, -2, "path");
        lua_pushstring(L_, "");
        lua_setfield(L_, -2, "cpath");
    }
    lua_settop(L_, 0);
    // Withholding comes last, since opening io or package again would put the original functions
    // back.
    withhold(L_, "os", "execute");
    withhold(L_, "io", "popen");
    withhold(L_, "package", "loadlib");
}

// Compiles the module, then runs it without arguments or results. A compile error is reported
// under loadContext, a run error under "loadScript pcall". Either failure empties the stack.
bool ScriptHost::runStartScript(const char* module, const char* loadContext) {
    const int top = lua_gettop(L_);
    // Missing bytes give a failure with nothing pushed, whereas luaL_loadbuffer leaves a message;
    // comparing the stack height with top tells the two apart.
    if (LoadScriptFromZip(module) != 0) {
        // Without a message there is nothing to report; the log still says why the start stopped.
        if (lua_gettop(L_) == top) {
            platformLog("loadScript: the start script \"%s\" is missing, empty or cannot be unpacked", module);
        }
        showError(loadContext);
        lua_settop(L_, 0);
        return false;
    }
    if (lua_pcall(L_, 0, 0, 0) != 0) {
        showError("loadScript pcall");
        lua_settop(L_, 0);
        return false;
    }
    return true;
}

// luaL_ref pops the value and answers LUA_REFNIL for nil, so a global the scripts did not define
// stays unbound. The value is taken once: a script that assigns the global anew later does not
// change what the engine calls.
void ScriptHost::bindCallbacks() {
    for (size_t i = 0; i < kScriptCallbackCount; ++i) {
        lua_getglobal(L_, scriptCallbackName(static_cast<ScriptCallback>(i)));
        refs_[i] = luaL_ref(L_, LUA_REGISTRYINDEX);
        lua_settop(L_, 0);
    }
}

void ScriptHost::readSwitches() {
    // Only a real boolean counts; a missing global or a number such as 1 applies nothing.
    auto readSwitch = [this](const char* name, auto&& apply) {
        lua_getglobal(L_, name);
        if (lua_type(L_, -1) == LUA_TBOOLEAN) apply(lua_toboolean(L_, -1) != 0);
        lua_settop(L_, 0);
    };
    readSwitch("IS_DEBUG_CLIENT", [this](bool on) {
        setDebugClient(on);
        notify_ = on;
    });
    readSwitch("IS_CKECING_MEMORY", [this](bool on) {
        if (!api_) return;
        if (on) {
            api_->ClientCheckMemoryOn();
        } else {
            api_->ClientCheckMemoryOff();
        }
    });
    readSwitch("ENTITY_AYNSCLOAD_FLAG", [this](bool on) { asyncLoad_ = on; });
    // Unlike the other switches, this one is applied even without its global, with the default.
    bool oldVersion = kLoadOldVersionDefault;
    readSwitch("LOADIN_OLD_VERSION", [&](bool on) { oldVersion = on; });
    setLoadOldVersion(oldVersion);
    readSwitch("USE_C_GAMELOG", [this](bool on) { useCGameLog_ = on; });
}

// Does nothing without a state, so loadScript and the destructor can both call it. The references
// are released first because luaL_unref needs the open state.
void ScriptHost::closeScript() {
    if (!L_) return;
    for (int& ref : refs_) {
        luaL_unref(L_, LUA_REGISTRYINDEX, ref);
        ref = LUA_REFNIL;
    }
    lua_close(L_);
    L_ = nullptr;
    // An older host that closes must not take the API away from a newer one.
    if (g_current == this) setScriptApi(nullptr);
}

// On success the compiled chunk is left on the stack, ready for lua_pcall. The module name doubles
// as the chunk name that Lua puts in error messages.
int ScriptHost::LoadScriptFromZip(const char* module) {
    if (!L_ || !module) return 1;
    std::optional<std::vector<uint8_t>> bytes = readScriptData(dt5::modulePath(module));
    if (!bytes || bytes->empty()) return 1;
    return luaL_loadbuffer(L_, reinterpret_cast<const char*>(bytes->data()), bytes->size(), module);
}

// Callbacks

int ScriptHost::beginCall(ScriptCallback callback, int arguments) {
    // A negative answer means that no call was opened, and finishCall must not follow. The two
    // extra slots hold the function and one working value: callLoaderEvent asks for 3 arguments
    // and gets 5 slots, for the function, id, kind, table and the entry being stored.
    if (!L_ || !lua_checkstack(L_, arguments + 2)) return -1;
    const int top = lua_gettop(L_);
    // An unbound callback pushes nil here, and the protected call in finishCall then fails.
    lua_rawgeti(L_, LUA_REGISTRYINDEX, refs_[static_cast<size_t>(callback)]);
    return top;
}

// arguments must equal the number of values pushed since beginCall, or lua_pcall takes the wrong
// slot for the function. Going back to top also removes the error message, so a callback made
// while a script is running leaves that script's values alone.
void ScriptHost::finishCall(ScriptCallback callback, int top, int arguments) {
    if (lua_pcall(L_, arguments, 0, 0) != 0) {
        if (const char* context = scriptCallbackContext(callback)) showError(context);
    }
    lua_settop(L_, top);
}

void ScriptHost::pushNumber(double value) {
    lua_pushnumber(L_, value);
}

void ScriptHost::pushText(std::string_view text) {
    lua_pushlstring(L_, text.data(), text.size());
}

// Leaves the bound value on the stack for the caller to remove. It need not be a function:
// forEachPair uses it for callbacks bound to tables.
bool ScriptHost::pushBound(ScriptCallback callback) {
    if (!L_ || !lua_checkstack(L_, 1)) return false;
    lua_rawgeti(L_, LUA_REGISTRYINDEX, refs_[static_cast<size_t>(callback)]);
    return true;
}

bool ScriptHost::isBound(ScriptCallback callback) const {
    return refs_[static_cast<size_t>(callback)] != LUA_REFNIL;
}

void ScriptHost::notifyConnectState(int state) {
    call(ScriptCallback::ConnectState, state);
}

void ScriptHost::notifyScriptString(const char* tag, const char* text) {
    if (!notify_ || !tag) return;
    if (text) {
        call(ScriptCallback::NotifyString, tag, text);
    } else {
        // Without a text the script function gets one argument, not an empty second one.
        call(ScriptCallback::NotifyString, tag);
    }
}

// The third argument is one flat list, left out when the event has no ids. An id without a handle
// adds a single 0, a loaded one its handle and then its values. For a missing resource followed by
// an image with five values, the list is 0, handle, five values: seven entries.
void ScriptHost::callLoaderEvent(const LoaderEvent& event) {
    const int top = beginCall(ScriptCallback::OnLoaderEvent, 3);
    if (top < 0) return;
    pushNumber(static_cast<double>(event.getRequestId()));
    pushNumber(event.getKind());
    int arguments = 2;
    if (!event.ids.empty()) {
        lua_createtable(L_, static_cast<int>(event.ids.size()), 0);
        int index = 1;
        auto put = [&](double value) {
            // lua_rawseti pops the value, so the table is on top again for the next entry.
            lua_pushnumber(L_, value);
            lua_rawseti(L_, -2, index++);
        };
        for (int64_t id : event.ids) {
            ResObject* resource = (id != 0 && id != -1) ? ResourceManager::getInstance()->getById(id) : nullptr;
            const int64_t handle = resource && api_ ? api_->CreateCResObject(resource) : 0;
            if (handle == 0) {
                put(0);
                continue;
            }
            const int kind = resource->kind();
            if (kind != kResKindImage && kind != kResKindAnim && kind != kResKindMap) {
                platformLog("OnLoaderEvent : unknow load type!");
                continue;
            }
            put(static_cast<double>(handle));
            for (int value : api_->loaderEventValues(handle)) put(value);
        }
        arguments = 3;
    }
    finishCall(ScriptCallback::OnLoaderEvent, top, arguments);
}

// Reports

void ScriptHost::showError(const char* context) {
    // Expects the error value on top of the stack and leaves it there for the caller to remove. A
    // value that is neither a string nor a number, such as a table, is not reported.
    if (!L_ || lua_gettop(L_) == 0 || !lua_isstring(L_, -1)) return;
    lua_pushvalue(L_, -1);  // the text form of a number must not replace the value itself
    size_t length = 0;
    const char* message = lua_tolstring(L_, -1, &length);
    // The text is copied before the pop, since Lua guarantees the pointer only while the value is
    // on the stack.
    std::string text(message, length);
    lua_pop(L_, 1);
    if (reporter_->isReported(text)) return;
    std::string body = errorDir_ + "||" + "uuid:" + gameHostServices().deviceDescription() + ",msg:" +
                       (context ? context : "") + ",error=" + text;
    // The error text stands last in the body, so a cut takes its tail first; the reporter still
    // gets the full text separately.
    if (body.size() > kReportLimit) body.resize(kReportLimit);
    reporter_->report(text, errorUrl_, body);
}

// Start-up tables

bool ScriptHost::forEachPair(ScriptCallback callback, void (*visit)(lua_State* L, void* data), void* data) {
    // Calls visit with the key at -2 and the value at -1. The visitor must keep the stack height
    // and must not turn the key into a string in place, as lua_next needs it unchanged to find the
    // next pair. False means that the bound value is no table and visit was not called.
    if (!L_) return false;
    const int top = lua_gettop(L_);
    pushBound(callback);
    if (!lua_istable(L_, -1)) {
        lua_settop(L_, top);
        return false;
    }
    lua_pushnil(L_);
    while (lua_next(L_, -2) != 0) {
        visit(L_, data);
        lua_pop(L_, 1);
    }
    lua_settop(L_, top);
    return true;
}

std::optional<PacketPriorityTable> ScriptHost::readPacketPriority() {
    PacketPriorityTable table{};
    const bool read = forEachPair(
        ScriptCallback::PacketPriority,
        [](lua_State* L, void* data) {
            // lua_isnumber also accepts numeric strings, so the key "12" sets entry 12;
            // lua_tointeger leaves the key itself unconverted.
            if (!lua_isnumber(L, -2) || !lua_isnumber(L, -1)) return;
            const lua_Integer key = lua_tointeger(L, -2);
            if (key < 0 || key > 255) return;
            (*static_cast<PacketPriorityTable*>(data))[key] = static_cast<int32_t>(lua_tointeger(L, -1));
        },
        &table);
    // No value means there was no table; an empty table gives a table of zeros.
    if (!read) return std::nullopt;
    return table;
}

// The script's keys 1 to 4 land at indexes 0 to 3. Without a table the answer is four zeros, the
// same as for an empty one.
std::array<uint32_t, 4> ScriptHost::readConnectMemoryPool() {
    std::array<uint32_t, 4> values{};
    forEachPair(
        ScriptCallback::ConnectMemoryPool,
        [](lua_State* L, void* data) {
            if (!lua_isnumber(L, -2) || !lua_isnumber(L, -1)) return;
            const lua_Integer key = lua_tointeger(L, -2);
            if (key < 1 || key > 4) return;
            (*static_cast<std::array<uint32_t, 4>*>(data))[key - 1] = toUnsigned32(lua_tonumber(L, -1));
        },
        &values);
    return values;
}

namespace {

// The lowest and highest numeric key of a table, and its entries inside 0..limit-1.
template <class Value>
struct TableScan {
    // -1 stands for no key seen yet.
    int lowest = -1;
    int highest = -1;
    std::vector<Value> values;
    void key(int k) {
        if (lowest < 0 || k < lowest) lowest = k;
        if (highest < 0 || k > highest) highest = k;
    }
    // Moves the values out, so a scan can be used only once. With 100 values, keys 5 and 250 give
    // the range 5 to 99; a lowest key of 100 or more applies nothing. Entries in the range that
    // had no key keep their initial value.
    TextTableUpdate<Value> update() && {
        TextTableUpdate<Value> result;
        const int limit = static_cast<int>(values.size());
        if (lowest >= 0 && lowest < limit && lowest <= highest) {
            result.apply = true;
            result.first = lowest;
            result.last = std::min(highest, limit - 1);
        }
        result.values = std::move(values);
        return result;
    }
};

// Clamps before narrowing: with a 64-bit lua_Integer, the key 4294967301 would otherwise wrap to 5
// and hit a real entry.
int clampedKey(lua_State* L) {
    const lua_Integer k = lua_tointeger(L, -2);
    return static_cast<int>(std::max<lua_Integer>(std::min<lua_Integer>(k, INT32_MAX), INT32_MIN));
}

}  // namespace

TextTableUpdate<uint32_t> ScriptHost::readClientColors() {
    TableScan<uint32_t> scan;
    scan.values.assign(kPaletteEntries, 0);
    forEachPair(
        ScriptCallback::ClientColors,
        [](lua_State* L, void* data) {
            if (!lua_isnumber(L, -2)) return;
            auto& s = *static_cast<TableScan<uint32_t>*>(data);
            const int k = clampedKey(L);
            // The key counts even when its value is no number, so such an entry widens the range
            // and stays 0.
            s.key(k);
            if (k >= 0 && k < kPaletteEntries && lua_isnumber(L, -1)) s.values[k] = toUnsigned32(lua_tonumber(L, -1));
        },
        &scan);
    return std::move(scan).update();
}

TextTableUpdate<std::optional<std::string>> ScriptHost::readClientImages() {
    TableScan<std::optional<std::string>> scan;
    scan.values.resize(kTextTableEntries);
    forEachPair(
        ScriptCallback::ClientImages,
        [](lua_State* L, void* data) {
            if (!lua_isnumber(L, -2)) return;
            auto& s = *static_cast<TableScan<std::optional<std::string>>*>(data);
            const int k = clampedKey(L);
            // Here too the key counts before the value is checked: a table with only false at 7
            // gives the range 7 to 7 with no text in it.
            s.key(k);
            if (k < 0 || k >= kTextTableEntries || !lua_isstring(L, -1)) return;
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);  // converts the value only, never the key
            s.values[k] = std::string(text, length);
        },
        &scan);
    return std::move(scan).update();
}
