/*
 * Shifts the base field's rectangles inwards without resizing them; editing reuses the text
 * rectangle, so text does not jump when editing begins.
 */
#include "sdk/panels/QDUITextField.h"

namespace sdk {

Rect QDUITextField::leftViewRect(Rect bounds) const {
    Rect r = TextField::leftViewRect(bounds);
    r.x += tablet_ ? 15 : 10;
    return r;
}

Rect QDUITextField::rightViewRect(Rect bounds) const {
    Rect r = TextField::rightViewRect(bounds);
    // Subtracted, since inwards from the right edge means a smaller x.
    r.x -= tablet_ ? 15 : 10;
    return r;
}

Rect QDUITextField::textRect(Rect bounds) const {
    Rect r = TextField::textRect(bounds);
    r.x += tablet_ ? 10 : 5;
    return r;
}

Rect QDUITextField::editingRect(Rect bounds) const {
    return textRect(bounds);
}

}  // namespace sdk
