// Every script in tools/ answers -h and --help with its usage on standard output and exit status 0,
// without doing its work.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process/RunProcess.h"

namespace {

namespace fs = std::filesystem;

// The executable files directly in tools/ (the programs built from its sub-folders have tests of their own).
std::vector<fs::path> toolScripts() {
    std::vector<fs::path> scripts;
    for (const fs::directory_entry& entry : fs::directory_iterator(TOOLS_DIR)) {
        if (entry.is_regular_file() && access(entry.path().c_str(), X_OK) == 0) scripts.push_back(entry.path());
    }
    return scripts;
}

TEST(ToolHelp, EveryScriptPrintsItsUsage) {
    const std::vector<fs::path> scripts = toolScripts();
    ASSERT_GE(scripts.size(), 3u) << "tools/ holds at least install-deps, run-demo and test";
    for (const fs::path& script : scripts) {
        for (const char* option : {"--help", "-h"}) {
            SCOPED_TRACE(script.filename().string() + " " + option);
            const testproc::ProcessResult r = testproc::runProcessStdout({script.string(), option});
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_EQ(r.output.rfind("usage: tools/" + script.filename().string(), 0), 0u) << r.output;
        }
    }
}

}  // namespace
