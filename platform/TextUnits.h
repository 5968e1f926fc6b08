// Positions in UTF-8 texts counted the way the platform's texts count them, in UTF-16 units: a
// character beyond U+FFFF counts two. Bytes that start no valid character count one unit each.
#pragma once

#include <cstddef>
#include <string>

// The length of text in UTF-16 units.
size_t utf16Length(const std::string& text);
// The byte offset of the UTF-16 position units, moved back to the start of the character that the
// position splits; text.size() when the text is shorter.
size_t byteOffsetOfUtf16(const std::string& text, size_t units);
// The byte length of the last character of text (0 for an empty text).
size_t lastCharacterBytes(const std::string& text);
