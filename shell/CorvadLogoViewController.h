// The logo scene: up to three full-screen pictures faded in and out one after the other (the partner's
// picture when the bundle has one, the maker's logo, the copyright notice), then a switch of type 1 to
// the scene-switch delegate. About 9.5 s with the partner's picture, 6.5 s without.
//
// Main thread only; the fades run on the main run loop. Made with std::make_shared.
#pragma once

#include <memory>
#include <string>

#include "platform/View.h"
#include "shell/ZRSceneSwitchingViewController.h"

class CorvadLogoViewController : public ZRSceneSwitchingViewController {
public:
    static constexpr double kFadeSeconds = 1.0;
    static constexpr double kFadeInDelay = 1.0;
    static constexpr double kCopyrightHoldSeconds = 0.5;

    explicit CorvadLogoViewController(ZRSceneSwitingProtocal* delegate)
        : ZRSceneSwitchingViewController(delegate) {}

    // A black view; the partner's picture starts at once.
    void viewDidLoad() override;
    // Skipped (straight to the logo) when the bundle has no "parner.jpg".
    void startParnerLogoAnimation();
    void startLogoAnimation();
    // Fades out after a short hold, then asks for the switch.
    void startCopyRightAnimation();

    // The picture being faded; null between pictures and after the last.
    ImageView* imageView() const { return imageView_.get(); }
    static bool shouldAutorotateTo(int orientation) { return orientation == 3 || orientation == 4; }

private:
    // A picture filling the view, transparent, added on top.
    std::shared_ptr<ImageView> addPicture(std::shared_ptr<ImageView> picture);
    // Fades the picture in, then out (after holdSeconds, with curve), removes it and runs next.
    void fadeInAndOut(std::shared_ptr<ImageView> picture, double holdSeconds, AnimationCurve outCurve,
                      void (CorvadLogoViewController::*next)());
    void finish();

    std::shared_ptr<ImageView> imageView_;
};
