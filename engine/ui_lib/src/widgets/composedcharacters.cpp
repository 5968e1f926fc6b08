/*
 * Finds the byte offset at which the last user-perceived character of a UTF-8 string starts, using
 * ICU's character break iterator and falling back to the last code point if ICU fails.
 */
#include "gui/widgets/composedcharacters.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>

namespace gui {

namespace {

struct BreakIteratorCloser {
    void operator()(UBreakIterator* it) const { ubrk_close(it); }
};
struct TextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// Start of the code point that ends at end, stepping back over at most three continuation bytes.
size_t lastCodePointStart(std::string_view text) {
    // The text must not be empty, or size() - 1 would wrap around.
    size_t start = text.size() - 1;
    for (int i = 0; i < 3 && start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80; ++i) --start;
    return start;
}

}  // namespace

size_t lastComposedCharacterStart(std::string_view text) {
    if (text.empty()) return 0;
    UErrorCode status = U_ZERO_ERROR;
    // Declared before the iterator so that it is destroyed after it, as the iterator reads from
    // this text.
    std::unique_ptr<UText, TextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> breaks(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    if (U_SUCCESS(status)) ubrk_setUText(breaks.get(), utext.get(), &status);
    if (U_FAILURE(status)) return lastCodePointStart(text);
    const int32_t end = ubrk_last(breaks.get());
    // UTF-8 text is indexed in bytes, so the result needs no conversion. For "e" plus a combining
    // accent (65 CC 81) this gives 0, where the fallback would give 1.
    const int32_t start = ubrk_preceding(breaks.get(), end);
    if (start == UBRK_DONE || start < 0 || static_cast<size_t>(start) >= text.size()) return lastCodePointStart(text);
    return static_cast<size_t>(start);
}

}  // namespace gui
