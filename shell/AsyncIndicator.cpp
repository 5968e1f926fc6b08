/*
 * Shows and hides one progress overlay, either over a full-size random picture or alone on the
 * caller's view. Both ways of showing go through the same process-wide state, whose shown flag
 * turns a second request away until hideIndicator() clears it. The background view is built once
 * and reused with a new size and picture, while each accepted request gets a new overlay.
 */
#include "shell/AsyncIndicator.h"

#include <random>

#include "platform/Bundle.h"
#include "platform/DeviceProfile.h"
#include "platform/Image.h"
#include "shell/Phone5ImageView.h"

namespace {

struct IndicatorState {
    std::shared_ptr<View> background;
    std::shared_ptr<ProgressOverlay> overlay;
    bool shown = false;
    // Set only together with shown and cleared with it; it tells hideIndicator() which of the two
    // forms is up.
    bool backgroundShown = false;
    std::function<int()> pictureNumber;
};

IndicatorState& state() {
    static IndicatorState s;
    return s;
}

int drawPictureNumber() {
    // A number from the source is not range-checked; one whose picture has no file ends up at
    // randomBG1.jpg like a failed random draw.
    if (state().pictureNumber) return state().pictureNumber();
    static std::mt19937 random{std::random_device{}()};
    return std::uniform_int_distribution<int>(1, 3)(random);
}

std::shared_ptr<const Image> randomPicture() {
    const std::optional<std::string> path = AsyncIndicator::obtainRandomBGName();
    return path ? Image::fromFile(*path) : nullptr;
}

}  // namespace

void AsyncIndicator::setPictureNumberSource(std::function<int()> source) {
    state().pictureNumber = std::move(source);
}

std::optional<std::string> AsyncIndicator::obtainRandomBGName() {
    const std::string name = "randomBG" + std::to_string(drawPictureNumber()) + ".jpg";
    if (std::optional<std::string> path = Phone5ImageView::adaptivePath(name)) return path;
    return Phone5ImageView::adaptivePath("randomBG1.jpg");
}

std::shared_ptr<View> AsyncIndicator::getBackgroundViewInView(View& view) {
    const Rect f = view.frame();
    const bool modern = deviceProfile().systemVersionNumber() >= 8;
    // From system version 8 the longer side becomes the width whichever way the frame is turned.
    // Below 8 the sides are swapped without comparing them, so a frame of 320 by 568 gives 568 by
    // 320 on both branches, but one of 568 by 320 gives 320 by 568 on the older one.
    const float w = modern ? std::max(f.width, f.height) : f.height;
    const float h = modern ? std::min(f.width, f.height) : f.width;
    IndicatorState& s = state();
    if (!s.background) {
        s.background = std::make_shared<View>(Rect{0, 0, w, h});
        auto picture = std::make_shared<ImageView>(Rect{0, 0, w, h});
        picture->setTag(kBackgroundImageTag);
        s.background->addSubview(picture);
    } else {
        // This is the same view that earlier callers received, so they see the new size and
        // picture as well.
        s.background->setFrame({0, 0, w, h});
        if (View* picture = s.background->viewWithTag(kBackgroundImageTag)) picture->setFrame({0, 0, w, h});
    }
    if (auto* picture = dynamic_cast<ImageView*>(s.background->viewWithTag(kBackgroundImageTag))) {
        picture->setImage(randomPicture());
    }
    return s.background;
}

std::shared_ptr<ProgressOverlay> AsyncIndicator::getHudInView(View& view) {
    IndicatorState& s = state();
    s.overlay = ProgressOverlay::addTo(view);
    s.overlay->setRemovesFromSuperviewOnHide(true);
    return s.overlay;
}

void AsyncIndicator::showLoadingBackgroundViewAbove(View* view) {
    IndicatorState& s = state();
    if (!view || s.shown) return;
    std::shared_ptr<View> background = getBackgroundViewInView(*view);
    std::shared_ptr<ProgressOverlay> overlay = getHudInView(*background);
    overlay->setBoxColor({0, 0, 0, 0});
    overlay->setYOffset(100);
    overlay->setMode(ProgressOverlay::Mode::kIndeterminate);
    overlay->setLabelText(Bundle::main().localizedString("正在载入..."));
    // The overlay was created on the background but is added to the view itself, after the
    // background. That is why hideIndicator() hides the overlay and removes the background as two
    // separate steps.
    view->addSubview(background);
    view->addSubview(overlay);
    overlay->show(true);
    s.shown = true;
    s.backgroundShown = true;
}

void AsyncIndicator::showMsg(const std::string& text, View* view) {
    IndicatorState& s = state();
    if (!view || s.shown) return;
    std::shared_ptr<ProgressOverlay> overlay = getHudInView(*view);
    overlay->setMode(ProgressOverlay::Mode::kIndeterminate);
    overlay->setLabelText(text);
    overlay->setMargin(10);
    overlay->show(true);
    // backgroundShown stays false here, which makes hideIndicator() take the branch without
    // animation.
    s.shown = true;
}

void AsyncIndicator::hideIndicator() {
    IndicatorState& s = state();
    if (!s.overlay || !s.shown) return;
    if (s.backgroundShown) {
        s.overlay->hide(true);
        if (s.background) s.background->removeFromSuperview();
        s.backgroundShown = false;
    } else {
        s.overlay->hide(false);
    }
    // The overlay pointer is kept after hiding, so currentOverlay() may still return the last one;
    // isShown() is what tells whether one is up.
    s.shown = false;
}

bool AsyncIndicator::isShown() {
    return state().shown;
}

bool AsyncIndicator::isBackgroundShown() {
    return state().backgroundShown;
}

ProgressOverlay* AsyncIndicator::currentOverlay() {
    return state().overlay.get();
}
