// The scripted input of a headless run: events at given frames of the game, read from a text file
// with one event a line:
//
//   FRAME press X Y      a finger down at window point (X, Y)
//   FRAME move X Y       the finger moves there
//   FRAME release X Y    the finger is lifted there
//   FRAME tap X Y        press at FRAME, release at FRAME + 1
//   FRAME text TEXT      typed text (the rest of the line) for the field that has the keyboard
//   FRAME backspace      the key that deletes the last character
//   FRAME return         the return key
//   FRAME shot FILE      saves the screen after that frame as a PNG file
//
// Frames count the refreshes of the game view from 1; events of a frame are sent before it is drawn.
// Blank lines and lines starting with "#" are skipped. Values; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ClientEvent {
    enum class Kind { kPress, kMove, kRelease, kText, kBackspace, kReturn, kShot };
    int frame = 0;
    Kind kind = Kind::kPress;
    float x = 0, y = 0;
    std::string text;  // typed text, or the screenshot's file
};

// The events in frame order (those of one frame in the order written). Absent, with the line number
// and the reason in error, for a line that is none of the above.
std::optional<std::vector<ClientEvent>> parseClientEvents(const std::string& text, std::string* error);
std::optional<std::vector<ClientEvent>> readClientEvents(const std::string& path, std::string* error);
