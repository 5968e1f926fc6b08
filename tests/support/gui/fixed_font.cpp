/*
 * Measures text by counting characters and draws it as a log entry.
 */
#include "support/gui/fixed_font.h"

#include "support/gui/recording_graphics.h"

namespace gui::test {

int FixedFont::getWidth(const std::string& text) const {
    int characters = 0;
    for (unsigned char c : text) {
        // Skips UTF-8 continuation bytes (10xxxxxx): C3 A9 is one character, 10 wide.
        if ((c & 0xC0) != 0x80) ++characters;
    }
    return characters * kCharWidth;
}

void FixedFont::drawString(Graphics* graphics, const std::string& text, int x, int y, int unused) {
    auto* recording = dynamic_cast<RecordingGraphics*>(graphics);
    // Other graphics, or recording switched off, draw nothing.
    if (recording != nullptr && recording->recording)
        recording->record("text " + text + " at " + std::to_string(x) + "," + std::to_string(y));
}

}  // namespace gui::test
