/*
 * Runs a server program as a child process for a test and learns its ports from a file the child
 * writes. The constructor spawns it with its output going to a log, waits for the ports file and
 * picks the two port numbers from it. Stopping ends the child and hands back the log, and the
 * destructor does the same if the test has not.
 */
#include "demo/DemoServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace testdemo {

namespace {

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

DemoServerProcess::DemoServerProcess(const std::string& program, const std::filesystem::path& dir)
    : log_(dir / "server.log") {
    const std::filesystem::path ports = dir / "ports";
    std::vector<std::string> args = {program, "--ports-file=" + ports.string()};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the open action, so that stderr joins stdout in the log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    // These pointers lead into args, which must stay unchanged until the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Waits about 5 s at most (500 times 10 ms), and not at all if the spawn failed. Without the
    // file the text is empty and neither port is assigned.
    for (int i = 0; i < 500 && pid_ > 0 && !std::filesystem::exists(ports); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::istringstream in(readText(ports));
    std::string word;
    while (in >> word) {
        if (word == "game") in >> game_;
        if (word == "http") in >> http_;
    }
}

DemoServerProcess::~DemoServerProcess() {
    stop();
}

std::string DemoServerProcess::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    return readText(log_);
}

// The port goes in as a quoted JSON string, not a number.
std::string demoConfigJson(int updatePort) {
    return R"({"UpdateServer": {"address": "127.0.0.1", "port": ")" + std::to_string(updatePort) +
           R"("}, "UpdateVer": "7", "PatchType": "linux", "GameInfo": {"sdkid": "3", "channelid": "1"}})";
}

}  // namespace testdemo
