#pragma once
// Fixtures of the engine_util tests: a clean engine state with the log captured, and a temporary directory.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine_util/Clock.h"
#include "engine_util/PlatformServices.h"
#include "log/LogCapture.h"

// A test that starts with the platform log captured and empty, no path override and the real clocks,
// and leaves no override behind.
class CleanStateTest : public ::testing::Test {
protected:
    // The log capture (made before the body) installs the capturing services again when a test has
    // installed others, and starts empty.
    CleanStateTest() { resetOverrides(); }
    ~CleanStateTest() override { resetOverrides(); }

    static void resetOverrides() {
        setDocumentPathOverride(nullptr);
        setResourcesPathOverride(nullptr);
        setTemporaryPathOverride(nullptr);
        setTickSource(nullptr);
        setWallClockSource(nullptr);
    }

    LogCapture log_;
};

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "engine_util.XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        path_ = made ? made : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
