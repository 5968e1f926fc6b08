/*
 * Gathers text and numbers in a std::string; the pointer from data() holds only until the next
 * append or the end of the builder.
 */
#pragma once
// String builder for log lines.

#include <cstdint>
#include <string>

class BufferString {
public:
    BufferString() = default;
    virtual ~BufferString();

    BufferString& append(const char* text);
    BufferString& appendUnsigned(uint32_t value);
    BufferString& appendInt(int32_t value);

    const char* data() const { return text_.c_str(); }
    size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }

private:
    std::string text_;
};
