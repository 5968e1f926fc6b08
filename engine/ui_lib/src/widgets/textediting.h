#pragma once
// Pieces the text field and the text box share: the caret's blink, the UTF-8 text a character key types.

#include <cstdint>
#include <string>

namespace gui {

// The caret blinks with a 1500 ms period measured from blinkTime: hidden for its first 500 ms, shown
// for the rest; past the period the period restarts (and the caret shows).
bool caretShown(uint32_t& blinkTime, uint32_t now);

// The text a character key types: its value as UTF-8 (values 128-255 are Latin-1 code points, which
// as single bytes would not be UTF-8).
std::string keyText(int value);

// Whether the bytes are well-formed UTF-8.
bool isUtf8(const std::string& text);

// Byte offset of the first character end at or after offset in text (the text's length at most).
size_t characterEndAtOrAfter(const std::string& text, size_t offset);

}  // namespace gui
