#pragma once
// A button that carries a value for its action (the login panel's delete buttons carry their row's
// account). Main thread only.

#include <any>

#include "platform/Button.h"

namespace sdk {

class QDUIButton : public Button {
public:
    using Button::Button;
    std::any userData;
};

}  // namespace sdk
