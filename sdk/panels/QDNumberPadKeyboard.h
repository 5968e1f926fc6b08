#pragma once
// The digit key pad that mobile-number and code fields show in place of the keyboard: twelve keys
// in four rows of three, tags 1 to 12 from the top left; keys 1 to 9 type their digit, 11 types 0,
// 10 ("完成") finishes and 12 is backspace. Main thread only.

#include <memory>
#include <vector>

#include "platform/View.h"
#include "sdk/panels/QDDevice.h"

class Button;

namespace sdk {

class SdkResources;

class QDNumberPadKeyboardDelegate {
public:
    virtual ~QDNumberPadKeyboardDelegate() = default;
    virtual void numberKeyboardInput(int digit) = 0;
    virtual void numberKeyboardBackspace() = 0;
    virtual void finishInput() = 0;
};

class QDNumberPadKeyboard : public View {
public:
    // Width: the screen's long side (its bounds width from system version 8.0, else its height);
    // height 352 on a tablet, 162 on a phone.
    static std::shared_ptr<QDNumberPadKeyboard> create(const PanelMetrics& metrics, SdkResources& resources);

    float KeyBoardWidth() const { return frame().width; }
    float KeyBoardHeight() const { return frame().height; }
    // Not owned.
    void setDelegate(std::weak_ptr<QDNumberPadKeyboardDelegate> delegate) { delegate_ = std::move(delegate); }
    // The key with tag 1 to 12; null for other tags.
    Button* key(int tag) const;
    // What pressing the key with tag does.
    void pressKey(int tag);

private:
    explicit QDNumberPadKeyboard(Rect frame) : View(frame) {}
    void build(const PanelMetrics& metrics, SdkResources& resources);

    std::weak_ptr<QDNumberPadKeyboardDelegate> delegate_;
    std::vector<std::shared_ptr<Button>> keys_;
};

}  // namespace sdk
