#pragma once
// A picture code drawn on the device: four characters in orange beside a refresh picture; a tap
// anywhere on it draws a new code. The code lives only in the label's text. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/View.h"

namespace sdk {

class SdkResources;

// The 56 characters a code is drawn from: no I, O, l, o, 0 or 1.
inline constexpr const char* kValidateCodeAlphabet =
    "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";

class QDValidateCodeUIView : public View {
public:
    using Random = std::function<uint32_t()>;

    // 100 by 30 points on a tablet, 70 by 20 on a phone; random gives the random 32-bit numbers.
    static std::shared_ptr<QDValidateCodeUIView> create(bool tablet, SdkResources& resources, Random random);

    // Four characters, each the alphabet's character at a random number modulo 56.
    std::string getRandomCode();
    // Shows a new code.
    void changeValidateCode();
    Label& vCodeLabel() { return *label_; }
    const std::string& code() const { return label_->text(); }

private:
    QDValidateCodeUIView(Rect frame, Random random) : View(frame), random_(std::move(random)) {}

    Random random_;
    std::shared_ptr<Label> label_;
};

}  // namespace sdk
