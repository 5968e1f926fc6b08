// The general pasteboard: one text. Main thread only. The default keeps the text in memory; the
// windowed back end installs the desktop clipboard.
#pragma once

#include <memory>
#include <optional>
#include <string>

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // The text on the pasteboard; absent when it holds none.
    virtual std::optional<std::string> string() const = 0;
    virtual void setString(const std::string& text) = 0;
};

// Text kept in memory.
class MemoryPasteboard : public Pasteboard {
public:
    std::optional<std::string> string() const override { return text_; }
    void setString(const std::string& text) override { text_ = text; }

private:
    std::optional<std::string> text_;
};

Pasteboard& generalPasteboard();
// Replaces the general pasteboard (null restores a memory one).
void setGeneralPasteboard(std::unique_ptr<Pasteboard> pasteboard);
