// Runs each benchmark program twice per iteration, as child processes: the script with script-run and
// its Python 3 twin with the machine's python3. The reported time is the script's; the counters give
// both times and the ratio python3 / script (above 1: the script is faster). Before timing, the two
// outputs are compared, so that both really do the same work.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char* const kPrograms[] = {"fib", "loops", "tables", "strings", "patterns", "closures", "methods"};

struct ChildResult {
    bool ok = false;
    std::string output;
    double seconds = 0;
};

// Runs argv with its standard output captured; true when it exits with status 0.
ChildResult runChild(const std::vector<std::string>& args) {
    ChildResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return r;
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0) r.output.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

std::vector<std::string> scriptCommand(const std::string& name) {
    return {SCRIPT_RUN_PATH, std::string(PROGRAM_DIR) + "/" + name + ".lua"};
}

std::vector<std::string> pythonCommand(const std::string& name) {
    return {"python3", std::string(PROGRAM_DIR) + "/" + name + ".py"};
}

void BM_ScriptAgainstPython(benchmark::State& state, const std::string& name) {
    ChildResult s = runChild(scriptCommand(name));
    ChildResult p = runChild(pythonCommand(name));
    if (!s.ok || !p.ok) {
        state.SkipWithError("a program failed to run");
        return;
    }
    if (s.output != p.output) {
        state.SkipWithError(("outputs differ: " + s.output + " / " + p.output).c_str());
        return;
    }
    double scriptTotal = 0, pythonTotal = 0;
    for (auto _ : state) {
        ChildResult a = runChild(scriptCommand(name));
        ChildResult b = runChild(pythonCommand(name));
        state.SetIterationTime(a.seconds);
        scriptTotal += a.seconds;
        pythonTotal += b.seconds;
    }
    double iters = static_cast<double>(state.iterations());
    state.counters["script_ms"] = scriptTotal / iters * 1000;
    state.counters["python3_ms"] = pythonTotal / iters * 1000;
    state.counters["python3_per_script"] = pythonTotal / scriptTotal;
}

int registerAll() {
    for (const char* name : kPrograms)
        benchmark::RegisterBenchmark((std::string("ScriptVsPython3/") + name).c_str(), BM_ScriptAgainstPython,
                                     std::string(name))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    return 0;
}

const int kRegistered = registerAll();

}  // namespace

BENCHMARK_MAIN();
