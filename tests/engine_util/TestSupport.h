#pragma once
// Fixtures of the engine_util tests: captured platform log lines and a temporary directory.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine_util/PlatformServices.h"

// Records every platformLog text; installed once per process.
class CapturedLog : public PlatformServices {
public:
    static CapturedLog& get() {
        static CapturedLog* log = [] {
            auto owned = std::make_unique<CapturedLog>();
            CapturedLog* raw = owned.get();
            installPlatformServices(std::move(owned));
            return raw;
        }();
        return *log;
    }
    void log(const char* text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(text);
    }
    bool wantsLog() const override { return true; }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::move(lines_);
    }
    bool contains(const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& l : lines_) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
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
