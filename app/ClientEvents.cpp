/*
 * Turns an event script into a list ordered by frame. readClientEvents loads the whole file and
 * hands its text to parseClientEvents, which reads each line through a stream of its own: frame
 * number, event word, then what that word takes. The first bad line ends the parse, so a caller
 * gets the complete script or nothing.
 */
#include "app/ClientEvents.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// Two numbers must be all that is left: the read of a further word has to fail, so "10 20" passes
// and "10 20 5" does not.
bool readPoint(std::istringstream& in, ClientEvent& e) {
    std::string rest;
    if (!(in >> e.x >> e.y)) return false;
    return !(in >> rest);
}

}  // namespace

std::optional<std::vector<ClientEvent>> parseClientEvents(const std::string& text, std::string* error) {
    std::vector<ClientEvent> events;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    const auto fail = [&](const std::string& why) -> std::optional<std::vector<ClientEvent>> {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(lines, line)) {
        ++number;
        // getline splits at '\n' only, so a CRLF file leaves a '\r' that would end up in typed
        // text or file names.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream in(line);
        ClientEvent e;
        std::string word;
        if (!(in >> e.frame) || e.frame < 1) return fail("a frame number of at least 1 comes first");
        if (!(in >> word)) return fail("an event follows the frame number");
        // Drops leading blanks but keeps trailing ones; a tail of blanks alone gives "".
        const auto rest = [&in] {
            std::string r;
            std::getline(in, r);
            const size_t at = r.find_first_not_of(" \t");
            return at == std::string::npos ? std::string() : r.substr(at);
        };
        using Kind = ClientEvent::Kind;
        if (word == "press" || word == "move" || word == "release" || word == "tap") {
            if (!readPoint(in, e)) return fail("\"" + word + "\" takes two numbers, X and Y");
            e.kind = word == "move" ? Kind::kMove : word == "release" ? Kind::kRelease : Kind::kPress;
            events.push_back(e);
            if (word == "tap") {
                // "5 tap 10 20" becomes a press at frame 5 and a release at frame 6, both at (10,
                // 20).
                e.kind = Kind::kRelease;
                ++e.frame;
                events.push_back(e);
            }
        } else if (word == "text") {
            e.kind = Kind::kText;
            e.text = rest();
            if (e.text.empty()) return fail("\"text\" takes the text to type");
            events.push_back(e);
        } else if (word == "shot") {
            e.kind = Kind::kShot;
            e.text = rest();
            if (e.text.empty()) return fail("\"shot\" takes a file name");
            events.push_back(e);
        } else if (word == "backspace" || word == "return") {
            e.kind = word == "return" ? Kind::kReturn : Kind::kBackspace;
            if (!rest().empty()) return fail("\"" + word + "\" takes nothing after it");
            events.push_back(e);
        } else {
            return fail("unknown event \"" + word + "\"");
        }
    }
    // Stable, so a press and a move of one frame keep their written order. sendInput needs the
    // order by frame, as it stops at the first later event.
    std::stable_sort(events.begin(), events.end(),
                     [](const ClientEvent& a, const ClientEvent& b) { return a.frame < b.frame; });
    return events;
}

std::optional<std::vector<ClientEvent>> readClientEvents(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseClientEvents(text.str(), error);
}
