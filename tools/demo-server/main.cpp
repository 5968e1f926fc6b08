// demo-server: the demo game's server on 127.0.0.1. See --help.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "DemoServer.h"

namespace {

const char kUsage[] =
    "usage: demo-server [--port=N] [--http-port=N] [--ports-file=FILE] [--platform=NAME]\n"
    "The demo game's server on 127.0.0.1: the game connection (logins, moves, coins, chat) and the\n"
    "update server's address configuration and version file for a start without patches. It runs\n"
    "until interrupted (SIGINT or SIGTERM) and prints one line per thing it does.\n"
    "  --port=N           the game port (default 0: any free port)\n"
    "  --http-port=N      the update server's port (default 0: any free port)\n"
    "  --ports-file=FILE  writes \"game PORT\" and \"http PORT\" there once both listen\n"
    "  --platform=NAME    the server platform of the address configuration (default linux)\n"
    "  -h, --help         print this text\n";

// The result says whether the argument is this flag, not whether its number is good; a bad number
// sets port to -1. That lets main tell a wrong port from an unknown option. The flag text includes
// the '='.
bool portValue(const char* arg, const char* flag, int& port) {
    const size_t n = std::strlen(flag);
    if (std::strncmp(arg, flag, n) != 0) return false;
    char* end = nullptr;
    const long v = std::strtol(arg + n, &end, 10);
    // "80x" stops at the x and "70000" is out of range, so both give -1. The test of arg[n]
    // catches an empty value, which strtol would turn into 0.
    port = (end && *end == '\0' && v >= 0 && v <= 65535 && arg[n]) ? static_cast<int>(v) : -1;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    DemoServerOptions options;
    std::string portsFile;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (portValue(arg, "--port=", options.gamePort) || portValue(arg, "--http-port=", options.httpPort)) {
            // Both ports start at 0 and a bad one ends the program at once, so a negative value
            // always comes from the argument named in the message.
            if (options.gamePort < 0 || options.httpPort < 0) {
                std::fprintf(stderr, "demo-server: %s: a port is a number from 0 to 65535\n", arg);
                return 2;
            }
        } else if (!std::strncmp(arg, "--ports-file=", 13) && arg[13]) {
            portsFile = arg + 13;
        } else if (!std::strncmp(arg, "--platform=", 11) && arg[11]) {
            options.platform = arg + 11;
        } else {
            std::fprintf(stderr, "demo-server: unknown option \"%s\" (see --help)\n", arg);
            return 2;
        }
    }
    DemoServer server(options);
    std::string error;
    if (!server.listen(&error)) {
        std::fprintf(stderr, "demo-server: %s\n", error.c_str());
        return 1;
    }
    // Set up before the ports are announced, so a program that reads them may send SIGTERM right
    // away and still get an orderly end.
    server.stopOnSignals();
    std::printf("demo-server: game 127.0.0.1:%d, update server http://127.0.0.1:%d\n", server.gamePort(),
                server.httpPort());
    std::fflush(stdout);
    if (!portsFile.empty()) {
        // Written whole under another name first, so a reader never sees half of it.
        const std::string partial = portsFile + ".partial";
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the rename.
        std::ofstream(partial) << "game " << server.gamePort() << "\nhttp " << server.httpPort() << "\n";
        if (std::rename(partial.c_str(), portsFile.c_str()) != 0) {
            std::fprintf(stderr, "demo-server: cannot write %s\n", portsFile.c_str());
            return 1;
        }
    }
    server.run();
    std::printf("demo-server: stopped\n");
    return 0;
}
