/*
 * Starts a child program, collects its output through one pipe and then waits for its exit status.
 * Both public functions go through run and differ only in whether standard error joins the pipe or
 * goes to /dev/null.
 */
#include "process/RunProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace testproc {

namespace {

// The process's environment with the extra entries in place of those of the same name. Each name once:
// a shell between us and the program may keep the last of duplicates.
std::vector<std::string> environmentWith(const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env(extraEnv);
    auto overridden = [&](const char* entry) {
        for (const std::string& e : extraEnv) {
            const size_t eq = e.find('=');
            // Comparing up to and including the '=' keeps "PATH=" from matching "PATHS=x". An
            // extra entry without '=' overrides nothing.
            if (eq != std::string::npos && std::strncmp(e.c_str(), entry, eq + 1) == 0) return true;
        }
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!overridden(*e)) env.emplace_back(*e);
    return env;
}

ProcessResult run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                  bool withStderr) {
    // Status starts at -1, so a failed pipe or spawn, or a child ended by a signal, reports that.
    ProcessResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    if (withStderr) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::vector<std::string> env = environmentWith(extraEnv);
    // These arrays point into args and env, which must stay alive and unchanged until the spawn
    // returns. args needs at least one entry, since argv[0] names the program.
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, read never reports the end of the output and the loop
    // below would not finish.
    close(pipeFds[1]);
    if (spawned == 0) {
        // Reads to the end before waiting: a child that fills the pipe blocks until someone reads,
        // so calling waitpid first could hang both.
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0) result.output.append(buffer, n);
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    }
    close(pipeFds[0]);
    return result;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    return run(args, extraEnv, true);
}

ProcessResult runProcessStdout(const std::vector<std::string>& args,
                               const std::vector<std::string>& extraEnv) {
    return run(args, extraEnv, false);
}

std::vector<std::string> glChildEnvironment() {
    std::vector<std::string> env;
#ifdef GL_DRIVER_PRELOAD
    env.push_back(std::string("LD_PRELOAD=") + GL_DRIVER_PRELOAD);
    // The new entry replaces an inherited ASAN_OPTIONS, so the old options are carried over in
    // front: "a=1" becomes "a=1:verify_asan_link_order=0".
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                  "verify_asan_link_order=0");
    env.push_back(std::string("LSAN_OPTIONS=suppressions=") + GL_LSAN_SUPPRESSIONS);
#endif
    return env;
}

}  // namespace testproc
