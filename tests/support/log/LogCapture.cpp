/*
 * Collects platform log texts for tests in one process-wide store guarded by a mutex. The
 * installed services append each text while at least one LogCapture lives. The instances hold no
 * lines themselves: all of them read and clear the same list. The searches go through a copy made
 * by lines, so other threads can keep logging meanwhile.
 */
#include "log/LogCapture.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "engine_util/PlatformServices.h"

namespace {

struct CapturedLines {
    std::mutex mutex;
    std::vector<std::string> lines;
    int active = 0;  // live LogCapture instances
    // Only compared with the current services, never dereferenced; ownership goes to the platform
    // layer on installing.
    const PlatformServices* installed = nullptr;
};

CapturedLines& captured() {
    static auto* lines = new CapturedLines();  // outlives threads that log during exit
    return *lines;
}

class CapturingServices : public PlatformServices {
public:
    void log(const char* text) override {
        CapturedLines& c = captured();
        std::lock_guard<std::mutex> lock(c.mutex);
        if (c.active > 0) c.lines.emplace_back(text);
    }
    bool wantsLog() const override { return true; }
};

}  // namespace

void LogCapture::install() {
    CapturedLines& c = captured();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.installed != nullptr && &platformServices() == c.installed) return;
    auto services = std::make_unique<CapturingServices>();
    // Taken before the move below, which leaves services null.
    c.installed = services.get();
    installPlatformServices(std::move(services));
}

LogCapture::LogCapture() {
    // Must come before the lock, since install takes the same non-recursive mutex.
    install();
    CapturedLines& c = captured();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.lines.clear();
    ++c.active;
}

LogCapture::~LogCapture() {
    CapturedLines& c = captured();
    std::lock_guard<std::mutex> lock(c.mutex);
    --c.active;
    c.lines.clear();
}

std::vector<std::string> LogCapture::lines() const {
    CapturedLines& c = captured();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.lines;
}

std::vector<std::string> LogCapture::take() {
    CapturedLines& c = captured();
    std::lock_guard<std::mutex> lock(c.mutex);
    std::vector<std::string> out;
    // Reading and emptying happen under one lock, so no line logged in between is lost.
    out.swap(c.lines);
    return out;
}

void LogCapture::clear() {
    take();
}

bool LogCapture::contains(const std::string& fragment) const {
    for (const std::string& line : lines()) {
        if (line.find(fragment) != std::string::npos) return true;
    }
    return false;
}

unsigned LogCapture::glError(const std::string& file, const std::string& operation) const {
    for (const std::string& line : lines()) {
        unsigned code = 0;
        char fileText[128] = {}, operationText[64] = {};
        int lineNumber = 0;
        int consumed = 0;
        // The scan alone is lenient about blanks, so the literal prefix is compared too, and
        // consumed + 1 must reach exactly to the final newline. "OpenGL error 0x0502 in a.cpp draw
        // 12\n" gives 0x502 for "a.cpp" and "draw".
        if (std::sscanf(line.c_str(), "OpenGL error 0x%4X in %127s %63s %d%n", &code, fileText, operationText,
                        &lineNumber, &consumed) == 4 &&
            line.compare(0, 15, "OpenGL error 0x") == 0 && line.size() == static_cast<size_t>(consumed) + 1 &&
            line.back() == '\n' && file == fileText && operation == operationText && lineNumber > 0) {
            return code;
        }
    }
    return 0;
}
