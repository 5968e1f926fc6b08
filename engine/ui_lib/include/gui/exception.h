#pragma once

#include <string>

namespace gui {

// The toolkit's one error object: what went wrong, where it was raised.
class Exception {
public:
    Exception(std::string message, std::string function, std::string filename, int line)
        : function_(std::move(function)),
          message_(std::move(message)),
          filename_(std::move(filename)),
          line_(line) {}

    const std::string& getFunction() const { return function_; }
    const std::string& getMessage() const { return message_; }
    const std::string& getFilename() const { return filename_; }
    int getLine() const { return line_; }

private:
    std::string function_;
    std::string message_;
    std::string filename_;
    int line_;
};

}  // namespace gui
