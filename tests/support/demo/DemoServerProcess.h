// The demo server run as a child process for the end-to-end test and the client's benchmark: its
// output in a file, its two ports read from the file it writes once it listens; stopped with SIGTERM.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace testdemo {

class DemoServerProcess {
public:
    // Starts program (the demo server) with its ports file and log in dir; waits up to 5 s for it to
    // listen.
    DemoServerProcess(const std::string& program, const std::filesystem::path& dir);
    ~DemoServerProcess();
    DemoServerProcess(const DemoServerProcess&) = delete;
    DemoServerProcess& operator=(const DemoServerProcess&) = delete;

    bool running() const { return pid_ > 0 && game_ > 0 && http_ > 0; }
    int gamePort() const { return game_; }
    int httpPort() const { return http_; }
    // Stops it (once) and answers what it printed.
    std::string stop();

private:
    std::filesystem::path log_;
    pid_t pid_ = -1;
    int game_ = 0, http_ = 0;
};

// A config.json that sends the client's update check to 127.0.0.1:updatePort, with the demo's update
// scheme ("linux", "7") and sdk id 3.
std::string demoConfigJson(int updatePort);

}  // namespace testdemo
