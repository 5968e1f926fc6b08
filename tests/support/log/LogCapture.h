// Capture of every platformLog text for tests.
#pragma once

#include <string>
#include <vector>

// Collects the platform log lines written while an instance lives (process-wide, thread-safe). Making
// one installs the capturing services again when a test has installed others, and starts with no
// lines; its end drops the lines.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Installs the capturing services (that keep nothing while no instance lives) unless installed.
    static void install();

    std::vector<std::string> lines() const;
    // The lines so far; the capture goes on with none.
    std::vector<std::string> take();
    void clear();
    bool contains(const std::string& fragment) const;
    // The code of the first line "OpenGL error 0x%04X in <file> <operation> <line>\n" with that file and
    // operation, or 0 when there is none.
    unsigned glError(const std::string& file, const std::string& operation) const;
};
