// game-client: the game client program. See --help.
#include <cstdio>
#include <string>
#include <vector>

#include "app/ClientOptions.h"
#include "app/ClientRun.h"

int main(int argc, char** argv) {
    // Leaves out the program name, so args[0] is the first real argument.
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const std::optional<ClientOptions> options = parseClientOptions(args, &error);
    if (!options) {
        std::fprintf(stderr, "game-client: %s\n", error.c_str());
        return kClientSetupFailed;
    }
    // Answered before runClient, so help needs no bundle, data folder or display.
    if (options->help) {
        std::fputs(clientUsage().c_str(), stdout);
        return 0;
    }
    return runClient(*options);
}
