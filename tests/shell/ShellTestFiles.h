// Fixtures of the shell's configuration tests: a fresh application root and bundle started as the
// platform's, files written into them, and the system log's lines captured.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/DeviceProfile.h"
#include "platform/Platform.h"
#include "platform/SystemLog.h"

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The system log's lines while the object lives; lines may come from any thread.
class LogLines {
public:
    LogLines() {
        clear();
        setSystemLogSink([](const std::string& line) {
            std::lock_guard lock(mutex());
            all().push_back(line);
        });
    }
    ~LogLines() { setSystemLogSink(nullptr); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    static std::vector<std::string> lines() {
        std::lock_guard lock(mutex());
        return all();
    }
    bool contains(const std::string& part) const {
        for (const std::string& l : lines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    void clear() {
        std::lock_guard lock(mutex());
        all().clear();
    }

private:
    static std::vector<std::string>& all() {
        static std::vector<std::string> lines;
        return lines;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
};

// A temporary application root and bundle folder, started as the platform's; removed afterwards, and
// the device profile put back.
class ShellRootTest : public ::testing::Test {
protected:
    ShellRootTest() {
        std::string pattern = (std::filesystem::temp_directory_path() / "shell_test.XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        top_ = made ? made : "";
        std::filesystem::create_directories(bundle());
    }
    ~ShellRootTest() override {
        setDeviceProfile(profile_);
        std::error_code ec;
        if (!top_.empty()) std::filesystem::remove_all(top_, ec);
    }
    // Starts the platform over the root and the bundle as they are now.
    void start() {
        std::string error;
        ASSERT_TRUE(startPlatform({root(), bundle()}, &error)) << error;
    }
    std::string root() const { return top_ + "/root"; }
    std::string documents() const { return root() + "/Documents"; }
    std::string bundle() const { return top_ + "/bundle"; }
    void bundleFile(const std::string& name, const std::string& bytes) { writeFile(bundle() + "/" + name, bytes); }
    void documentsFile(const std::string& name, const std::string& bytes) {
        writeFile(documents() + "/" + name, bytes);
    }

private:
    std::string top_;
    DeviceProfile profile_ = deviceProfile();
};

// A property list dictionary document of string pairs and integer pairs.
inline std::string plistOf(const std::vector<std::pair<std::string, std::string>>& strings,
                           const std::vector<std::pair<std::string, long long>>& integers = {}) {
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    for (const auto& [k, v] : strings) out << "<key>" << k << "</key><string>" << v << "</string>";
    for (const auto& [k, v] : integers) out << "<key>" << k << "</key><integer>" << v << "</integer>";
    out << "</dict></plist>\n";
    return out.str();
}
