#pragma once
// The panels' text field: its left view, right view and text moved inwards, by 15, 15 and 10
// points on a tablet and 10, 10 and 5 on a phone, their widths unchanged. Main thread only.

#include "platform/TextField.h"

namespace sdk {

class QDUITextField : public TextField {
public:
    QDUITextField(Rect frame, bool tablet) : TextField(frame), tablet_(tablet) {}

    Rect leftViewRect(Rect bounds) const override;
    Rect rightViewRect(Rect bounds) const override;
    Rect textRect(Rect bounds) const override;
    Rect editingRect(Rect bounds) const override;

private:
    bool tablet_;
};

}  // namespace sdk
