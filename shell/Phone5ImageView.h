// The screen classes of the device and the image variant chosen for them, and an image view of the
// variant of a picture. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/View.h"

class Phone5ImageView : public ImageView {
public:
    // The device is a tablet; a phone whose screen's longer side is below 568 points; at least 568 and
    // below 812; exactly 812.
    static bool isPad();
    static bool isPhone2_3();
    static bool isPhone9_16();
    static bool isPhoneX();

    // The path of the picture's variant for this screen ("-3_4" on a tablet, "-2_3" below 568 points,
    // "-X" at 812, the plain name otherwise): Documents/assets/<variant>.<ext> when that file exists,
    // else the bundle's <variant>.<ext>; absent when neither. There is no fall-back from a variant to
    // the plain name.
    static std::optional<std::string> adaptivePath(const std::string& fileName);

    // An image view of the picture at adaptivePath (empty when there is none or it cannot be decoded).
    static std::shared_ptr<Phone5ImageView> initWithFile(const std::string& fileName, Rect frame = {});

    explicit Phone5ImageView(Rect frame) : ImageView(frame) {}
};
