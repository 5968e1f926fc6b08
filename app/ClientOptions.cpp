/*
 * Reads the argument list in one walk from left to right into ClientOptions. Plain flags must
 * match whole; options with a value go through takeValue, which may use up the next argument as
 * well, and numbers also pass toNumber. A repeated option overwrites the earlier one, so the last
 * of --window and --headless wins. The first bad argument ends the parse with a reason and no
 * options.
 */
#include "app/ClientOptions.h"

#include <cstdlib>

namespace {

// The value of a flag given as "--flag=VALUE" or as "--flag VALUE" (then i moves past VALUE); a flag
// last on the line without its value gives "".
bool takeValue(const std::vector<std::string>& args, std::size_t& i, const char* flag, std::string& value) {
    const std::string& arg = args[i];
    if (arg == flag) {
        // The next argument is taken whatever it looks like: "--app-root --verbose" makes
        // "--verbose" the folder. i then rests on the value, and the caller's own ++i steps past
        // it.
        value = i + 1 < args.size() ? args[++i] : "";
        return true;
    }
    // The "=" keeps longer names apart: "--framesX=3" is not --frames. "--frames=" does match,
    // with an empty value that the caller has to refuse.
    const std::string prefix = std::string(flag) + "=";
    if (arg.rfind(prefix, 0) != 0) return false;
    value = arg.substr(prefix.size());
    return true;
}

// The whole text must be a number: strtod has to stop at the terminator, so "300" and "3e2" pass
// and "300s" fails. Empty text is refused first because strtod would stop at its terminator at
// once and seem to succeed. Ranges are left to the caller.
bool toNumber(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == '\0';
}

}  // namespace

// The defaults named here are repeated from the code: 600 frames from runApplication, 120 seconds
// from ClientOptions. Change them together.
std::string clientUsage() {
    return "usage: game-client [options]\n"
           "Runs the game client: the logo scene, the update scene (which asks the update server of\n"
           "config.json for patches) and the game of the bundle's asset archive.\n"
           "\n"
           "  --app-root=DIR     the application's data: Documents (patches, the key/value store),\n"
           "                     Library (settings, logs, crash reports) and tmp; default\n"
           "                     $GAME_CLIENT_ROOT, else ~/.local/share/game_client\n"
           "  --bundle=DIR       the application bundle (assets.zip, config.json, pictures); default\n"
           "                     $GAME_CLIENT_BUNDLE, else the folder \"res\" beside the program\n"
           "  --window           an SDL2 window (the default when a display is there)\n"
           "  --headless         no window: frames are drawn offscreen\n"
           "  --frames=N         stop after N frames of the game (headless default 600; a window\n"
           "                     runs until it is closed)\n"
           "  --screenshot=FILE  save the last frame as a PNG file\n"
           "  --events=FILE      scripted input: touches, typed text and screenshots at given frames\n"
           "  --fast-clock       timers fire as soon as nothing else is due, so the start-up scenes\n"
           "                     take no real time\n"
           "  --timeout=SECONDS  real time a headless run may take (default 120)\n"
           "  --verbose          the shell's log on standard error as well as in its file\n"
           "  -h, --help         print this text\n"
           "A value may also follow its option as the next argument, e.g. --frames 300.\n"
           "\n"
           "The shell's log goes to ROOT/Library/Logs/system.log and the engine's logs below\n"
           "ROOT/Library/Logs; crash reports wait in ROOT/Library/Caches/crashes until the next start\n"
           "sends them.\n";
}

std::optional<ClientOptions> parseClientOptions(const std::vector<std::string>& args, std::string* error) {
    ClientOptions o;
    const auto fail = [error](const std::string& why) -> std::optional<ClientOptions> {
        if (error) *error = why;
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        double number = 0;
        if (arg == "-h" || arg == "--help") {
            // Does not end the walk: a bad option after --help still fails the parse.
            o.help = true;
        } else if (arg == "--window") {
            o.screen = ClientOptions::Screen::kWindow;
        } else if (arg == "--headless") {
            o.screen = ClientOptions::Screen::kHeadless;
        } else if (arg == "--fast-clock") {
            o.fastClock = true;
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else if (takeValue(args, i, "--app-root", value)) {
            if (value.empty()) return fail("--app-root needs a folder");
            o.appRoot = value;
        } else if (takeValue(args, i, "--bundle", value)) {
            if (value.empty()) return fail("--bundle needs a folder");
            o.bundlePath = value;
        } else if (takeValue(args, i, "--frames", value)) {
            // Values above 1e9 are refused before the cast, which is undefined for a double too
            // large for an int. The comparison then refuses fractions: 2.5 casts to 2 and differs.
            if (!toNumber(value, number) || number < 1 || number > 1e9 || number != static_cast<int>(number))
                return fail("--frames needs a whole number of at least 1, not \"" + value + "\"");
            o.frames = static_cast<int>(number);
        } else if (takeValue(args, i, "--screenshot", value)) {
            if (value.empty()) return fail("--screenshot needs a file name");
            o.screenshot = value;
        } else if (takeValue(args, i, "--events", value)) {
            if (value.empty()) return fail("--events needs a file name");
            o.events = value;
        } else if (takeValue(args, i, "--timeout", value)) {
            // Written as a negated comparison so that NaN, which strtod accepts, is refused along
            // with zero and negative numbers.
            if (!toNumber(value, number) || !(number > 0))
                return fail("--timeout needs a positive number of seconds");
            o.timeoutSeconds = number;
        } else {
            // Stray words land here too, and so does "--verbose=1", since plain flags take no
            // value.
            return fail("unknown option \"" + arg + "\" (see --help)");
        }
    }
    return o;
}
