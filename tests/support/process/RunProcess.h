// Runs a program as a child process and collects what it prints.
#pragma once

#include <string>
#include <vector>

namespace testproc {

struct ProcessResult {
    int status = -1;     // the exit status; -1 when the program could not start or did not exit
    std::string output;  // standard output and standard error, interleaved
};

// Runs args[0], found on the path, with the extra environment entries ("NAME=value") in place of
// any of the same name; waits for it to end.
ProcessResult runProcess(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {});

// The same with standard output alone in output (standard error is dropped).
ProcessResult runProcessStdout(const std::vector<std::string>& args,
                               const std::vector<std::string>& extraEnv = {});

// The environment entries a child program that loads the GL driver needs in the AddressSanitizer build:
// the driver preloaded, so that what it keeps until exit stays reachable, the sanitizer's link-order check
// off, and what the driver and SDL's desktop bus library keep suppressed. None in other builds.
std::vector<std::string> glChildEnvironment();

}  // namespace testproc
