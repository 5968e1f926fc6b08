/*
 * Builds a digit pad as a grid of buttons and turns each press into a call on a delegate. Creation
 * picks the size from the device metrics and then lays out the keys, whose tags are both their
 * position and their meaning. A press runs from the button's action to pressKey(), which chooses
 * the delegate method by tag. The pad holds no text itself, and without a living delegate a press
 * does nothing.
 */
#include "sdk/panels/QDNumberPadKeyboard.h"

#include <string>

#include "platform/Button.h"
#include "platform/Image.h"
#include "sdk/panels/SdkResources.h"

namespace sdk {

namespace {

const Color kGrey = Color::rgb(186, 189, 194);
const Color kLight = Color::rgb(252, 252, 252);
const Color kLine = Color::rgb(188, 192, 199);

// A picture of one colour, for a key's pressed state.
std::shared_ptr<const Image> plain(Color c, int width, int height) {
    // Key sizes are cut to whole numbers by the caller, so a tiny key could arrive as 0; at least
    // one pixel is kept.
    width = std::max(1, width);
    height = std::max(1, height);
    // Four bytes for each pixel, red, green, blue and alpha. The cast comes first so that the
    // product is computed in size_t and not in int.
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = static_cast<uint8_t>(c.r * 255);
        px[i + 1] = static_cast<uint8_t>(c.g * 255);
        px[i + 2] = static_cast<uint8_t>(c.b * 255);
        px[i + 3] = 255;
    }
    return Image::fromPixels(width, height, std::move(px));
}

}  // namespace

std::shared_ptr<QDNumberPadKeyboard> QDNumberPadKeyboard::create(const PanelMetrics& metrics,
                                                                 SdkResources& resources) {
    const float width = metrics.systemVersion < 8.0 ? metrics.screenHeight : metrics.screenWidth;
    const float height = metrics.isTablet ? 352 : 162;
    // The pad must be owned by a shared_ptr before build() runs, since build() calls
    // shared_from_this().
    std::shared_ptr<QDNumberPadKeyboard> pad(new QDNumberPadKeyboard({0, 0, width, height}));
    pad->build(metrics, resources);
    return pad;
}

void QDNumberPadKeyboard::build(const PanelMetrics& metrics, SdkResources& resources) {
    const float w = frame().width, h = frame().height;
    const float kw = w / 3, kh = h / 4;
    // The pad owns the keys and the keys own their actions, so a shared pointer in an action would
    // keep the pad alive for good.
    std::weak_ptr<QDNumberPadKeyboard> weak =
        std::static_pointer_cast<QDNumberPadKeyboard>(shared_from_this());
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Row by row from 1: row 3, column 1 gives 1 + 9 + 1 = 11, the key for 0.
            const int tag = column + row * 3 + 1;
            auto key = std::make_shared<Button>(Rect{column * kw, row * kh, kw, kh});
            key->setTag(tag);
            // The two command keys carry the colours the other way round, so the pressed picture
            // below is always the opposite shade of the resting one.
            const bool dark = tag == 10 || tag == 12;
            key->setBackgroundColor(dark ? kGrey : kLight);
            key->setBackgroundImage(plain(dark ? kLight : kGrey, static_cast<int>(kw), static_cast<int>(kh)),
                                    ControlState::kHighlighted);
            key->addAction([weak, tag] {
                if (auto self = weak.lock()) self->pressKey(tag);
            });
            // The label: at the key's left edge, a third of the pad wide and 28 high, centred in the key.
            auto label = std::make_shared<Label>(Rect{0, (kh - 28) / 2, 0.33f * w, 28});
            // Touches pass through the label to the key beneath it.
            label->setUserInteractionEnabled(false);
            label->setAlignment(TextAlignment::kCenter);
            label->setTextColor({0, 0, 0, 1});
            if (tag <= 9 || tag == 11) {
                label->setText(tag == 11 ? "0" : std::to_string(tag));
                label->setFontSize(27);
            } else if (tag == 10) {
                label->setText("完成");
                if (metrics.isTablet) label->setFontSize(24);
            }
            if (tag != 12) key->addSubview(label);
            if (tag == 12) {
                // Centred on the same axis as the labels: half of 0.33 w, less half of the arrow's
                // 22 points. At a width of 480 it starts at 68.2.
                auto arrow = std::make_shared<ImageView>(Rect{0.165f * w - 11, (kh - 17) / 2, 22, 17},
                                                         resources.image("qdsdk.bundle/arrowInKeyboard.png"));
                arrow->setUserInteractionEnabled(false);
                key->addSubview(arrow);
            }
            addSubview(key);
            // Keys are appended in tag order, which key() relies on when it reads index tag - 1.
            keys_.push_back(std::move(key));
        }
    }
    // Dividers are added after the keys and take no touches, so a press on a line still reaches
    // the key.
    for (float x : {w / 3, 2 * w / 3}) {
        auto line = std::make_shared<View>(Rect{x, 0, 1, h});
        line->setBackgroundColor(kLine);
        line->setUserInteractionEnabled(false);
        addSubview(line);
    }
    for (float y : {h / 4, h / 2, 3 * h / 4}) {
        auto line = std::make_shared<View>(Rect{0, y, w, 1});
        line->setBackgroundColor(kLine);
        line->setUserInteractionEnabled(false);
        addSubview(line);
    }
}

Button* QDNumberPadKeyboard::key(int tag) const {
    return tag >= 1 && tag <= 12 ? keys_[static_cast<size_t>(tag - 1)].get() : nullptr;
}

void QDNumberPadKeyboard::pressKey(int tag) {
    // The local shared_ptr keeps the delegate alive during the call, even if the call makes its
    // other owners release it.
    auto d = delegate_.lock();
    if (!d || tag < 1 || tag > 12) return;
    if (tag == 10) {
        d->finishInput();
    } else if (tag == 12) {
        d->numberKeyboardBackspace();
    } else {
        d->numberKeyboardInput(tag == 11 ? 0 : tag);
    }
}

}  // namespace sdk
