#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gui/exception.h"

namespace gui::test {

// Fails unless the call raises a gui::Exception with exactly this message.
inline void expectGuiException(const std::string& message, const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << "no exception, expected \"" << message << "\"";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), message);
    }
}

}  // namespace gui::test
