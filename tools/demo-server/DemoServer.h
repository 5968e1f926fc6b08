// The demo game's server on 127.0.0.1: the game connection (engine frames carrying the packets of
// DemoProtocol.h) and the update server's two files for a start without patches (the address
// configuration, which names this server as the login server, and a version file that always answers
// the client's own version). One thread runs everything in one event loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct DemoServerOptions {
    int gamePort = 0;                // 0: any free port
    int httpPort = 0;                // 0: any free port
    std::string platform = "linux";  // the server platform named in the address configuration
};

class DemoServer {
public:
    explicit DemoServer(DemoServerOptions options);
    ~DemoServer();
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    // Binds both ports; false, with the reason in error, when one cannot be had.
    bool listen(std::string* error);
    int gamePort() const;
    int httpPort() const;
    // Runs until stop() (any thread, or a signal handler through stopOnSignals).
    void run();
    void stop();
    // SIGINT and SIGTERM end run().
    void stopOnSignals();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
