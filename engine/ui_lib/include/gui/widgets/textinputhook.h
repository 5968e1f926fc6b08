#pragma once

#include <string>

namespace gui {

class Widget;

// The process-wide hook through which the text widgets ask the platform to open its keyboard for them:
// (widget, its text, masked for a password field, restriction a, restriction b). Main thread only.
using TextInputHook = void (*)(Widget* widget, const std::string& text, int restrictionA, int restrictionB);

// The last hook stored wins; null removes it.
void setTextInputHook(TextInputHook hook);
// Calls the hook when one is set.
void callTextInputHook(Widget* widget, const std::string& text, int restrictionA, int restrictionB);

}  // namespace gui
