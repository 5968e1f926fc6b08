#pragma once

#include <cstddef>
#include <string_view>

namespace gui {

// Byte offset at which the last composed character of a UTF-8 text starts: the extended grapheme
// cluster a backspace removes whole (an emoji sequence, a letter with its combining marks, CR LF, a
// Hangul syllable). 0 for an empty text. A malformed sequence counts as one character.
size_t lastComposedCharacterStart(std::string_view text);

}  // namespace gui
