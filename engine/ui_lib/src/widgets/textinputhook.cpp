/*
 * Holds one hook function in a file-wide pointer, replaced at each set; calls are forwarded to it
 * unless it is null.
 */
#include "gui/widgets/textinputhook.h"

namespace gui {

namespace {
TextInputHook installed = nullptr;
}

void setTextInputHook(TextInputHook hook) {
    installed = hook;
}

void callTextInputHook(Widget* widget, const std::string& text, int restrictionA, int restrictionB) {
    if (installed != nullptr) installed(widget, text, restrictionA, restrictionB);
}

}  // namespace gui
