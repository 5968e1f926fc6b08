// Interpreter states for the script harnesses: memory capped, every run under an instruction budget,
// with the libraries that touch nothing outside the state (base without its file loaders and print,
// coroutine, table, string, math).
#pragma once

#include <cstddef>

struct lua_State;

namespace fuzzing {

inline constexpr size_t kScriptMemoryCap = 32u << 20;
inline constexpr int kScriptInstructionBudget = 300'000;

class ScriptState {
public:
    ScriptState();
    ~ScriptState();
    ScriptState(const ScriptState&) = delete;
    ScriptState& operator=(const ScriptState&) = delete;

    // Null when the state could not be made.
    lua_State* get() const { return L_; }
    // Calls the function on top of the stack with no arguments under a fresh instruction budget; an
    // error, an exhausted budget or memory are ordinary outcomes. Leaves the stack as it was below it.
    void runTop();

private:
    static void* allocate(void* ud, void* block, size_t oldSize, size_t newSize);

    size_t used_ = 0;
    lua_State* L_ = nullptr;
};

}  // namespace fuzzing
