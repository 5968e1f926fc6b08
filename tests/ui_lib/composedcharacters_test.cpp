/*
 * Checks the byte offset at which lastComposedCharacterStart places the last user-visible
 * character of a UTF-8 string. A fixed table covers hand-picked strings, malformed bytes among
 * them, and a second test replays the installed Unicode break list. That test encodes the listed
 * code points with the local utf8 helper, notes the break offsets on the way and compares the last
 * cluster's start.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui/widgets/composedcharacters.h"

namespace gui {
namespace {

// Encodes one code point without validating it; surrogates would become three bytes, so the caller
// skips lines containing them. U+00E9 gives 0xC3 0xA9: 0xE9 >> 6 is 3 and 0xE9 & 0x3F is 0x29.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

TEST(ComposedCharactersTest, LastCharacterTable) {
    struct Case {
        const char* name;
        std::string text;
        size_t start;
    };
    // Starts count bytes, not characters: in the cjk row two ASCII bytes and one three-byte
    // ideograph precede the last character, hence 5.
    const Case cases[] = {
        {"empty", "", 0},
        {"ascii", "abc", 2},
        {"cjk", "ab你好", 5},
        {"emoji", "a😀", 1},
        {"emoji with skin tone", "a👍🏽", 1},
        {"family joined by zero-width joiners", "x👨‍👩‍👧", 1},
        {"flag pair after a flag", "🇩🇪🇫🇷", 8},
        {"e with combining acute", "cafe\xCC\x81", 3},
        {"hangul L V T", "a\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", 1},
        {"CR LF", "a\r\n", 1},
        {"lone continuation byte", "ab\x80", 2},
        {"truncated sequence at the end", "ab\xE4\xB8", 2},
        {"byte 0xFF", "a\xFF", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(lastComposedCharacterStart(c.text), c.start) << c.name;
}

// Unicode's own grapheme break vectors: the last cluster of each test string starts after its last break
// before the end.
TEST(ComposedCharactersTest, AgreesWithTheUnicodeGraphemeBreakTests) {
    std::ifstream file("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
    ASSERT_TRUE(file) << "GraphemeBreakTest.txt (package unicode-data) is missing";
    std::string line;
    int checked = 0;
    while (std::getline(file, line)) {
        // Without a '#', find returns npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream in(line);
        std::string token;
        std::string text;
        std::vector<size_t> breaks;
        bool surrogate = false;
        while (in >> token) {
            if (token == "\xC3\xB7") {  // a break
                breaks.push_back(text.size());
            } else if (token != "\xC3\x97") {  // a code point (the other mark means no break)
                const char32_t c = static_cast<char32_t>(std::stoul(token, nullptr, 16));
                surrogate = surrogate || (c >= 0xD800 && c <= 0xDFFF);
                text += utf8(c);
            }
        }
        // The last break is the end of the text, so the one before it opens the last cluster.
        // Blank and comment lines have no breaks.
        if (surrogate || breaks.size() < 2) continue;
        EXPECT_EQ(lastComposedCharacterStart(text), breaks[breaks.size() - 2]) << line;
        ++checked;
    }
    // Catches a file that opens but yields hardly any test strings, which would otherwise pass.
    EXPECT_GT(checked, 500);
}

}  // namespace
}  // namespace gui
