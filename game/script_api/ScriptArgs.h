// The one argument reader of the script functions. Arguments are read in order:
// - a required argument that is missing or of another kind fails the reader; the function then does
//   nothing and returns no values;
// - optional arguments are read while present; the first missing one ends the reading, and it and every
//   later optional take their defaults;
// - a present optional of another kind follows the reader's policy: EndsReading (it and every later one
//   take their defaults) or TakesDefault (it alone takes its default, reading goes on);
// - a boolean fits only a script boolean; a number fits a number or a numeric string; a text fits a
//   string or a number (in its text form);
// - integers are the interpreter's conversion (fractions cut toward zero); unsigned values (colours,
//   sizes) saturate: negative gives 0, 2^32 and above 0xFFFFFFFF.
// Texts are copied, so they stay valid when the function calls back into the scripts. Game thread only.
#pragma once

#include <cstdint>
#include <string>

struct lua_State;

class ScriptArgs {
public:
    enum class Mismatch { EndsReading, TakesDefault };

    explicit ScriptArgs(lua_State* L, Mismatch mismatch = Mismatch::EndsReading);

    // Kinds: bool, float, double, int16_t, int32_t, int64_t, uint32_t, std::string.
    template <class T>
    ScriptArgs& req(T& out) {
        if (!ok_) return *this;
        if (!fetch(index_, out)) {
            ok_ = false;
        }
        ++index_;
        return *this;
    }

    template <class T, class D>
    ScriptArgs& opt(T& out, D fallback) {
        lastGiven_ = false;
        if (ok_ && reading_ && present(index_)) {
            if (fetch(index_, out)) {
                lastGiven_ = true;
            } else if (mismatch_ == Mismatch::EndsReading) {
                reading_ = false;
            }
        } else {
            reading_ = false;
        }
        if (!lastGiven_) out = static_cast<T>(fallback);
        ++index_;
        return *this;
    }

    // False once a required argument failed.
    explicit operator bool() const { return ok_; }
    // Whether the last optional took a value from the script.
    bool lastGiven() const { return lastGiven_; }
    // Whether the optionals are still being read (no missing or ending one yet).
    bool reading() const { return reading_; }
    // Stack index of the next argument.
    int next() const { return index_; }
    bool present(int index) const;
    lua_State* state() const { return L_; }

    // One argument at a stack index, without moving the reader; false (out untouched) when it does not fit.
    bool fetch(int index, bool& out) const;
    bool fetch(int index, float& out) const;
    bool fetch(int index, double& out) const;
    bool fetch(int index, int16_t& out) const;
    bool fetch(int index, int32_t& out) const;
    bool fetch(int index, int64_t& out) const;
    bool fetch(int index, uint32_t& out) const;
    bool fetch(int index, std::string& out) const;

private:
    lua_State* L_;
    Mismatch mismatch_;
    int index_ = 1;
    bool ok_ = true;
    bool reading_ = true;
    bool lastGiven_ = false;
};

// A script number as an unsigned 32-bit value: NaN and negative give 0, 2^32 and above 0xFFFFFFFF.
uint32_t toUnsigned32(double value);
