/*
 * Plays the logo pictures as a chain of steps in which each one names its successor. viewDidLoad
 * starts the chain; every step makes a picture, lets addPicture place it transparent on the view
 * and gives it to fadeInAndOut with the method to run next. That method runs from the completion
 * of the fade-out, so the steps never overlap, and finish ends the chain by asking the delegate to
 * switch. imageView_ holds the current picture.
 */
#include "shell/CorvadLogoViewController.h"

#include <algorithm>

#include "platform/Bundle.h"
#include "platform/DeviceProfile.h"
#include "platform/Image.h"
#include "shell/Phone5ImageView.h"

namespace {

// The picture at the screen's variant of name; an empty view when there is none.
std::shared_ptr<ImageView> pictureOf(const std::string& name) {
    // The view is made even without a picture file, so the step still runs its fades, showing
    // black, and the chain goes on.
    auto view = std::make_shared<ImageView>();
    if (std::optional<std::string> path = Phone5ImageView::adaptivePath(name))
        view->setImage(Image::fromFile(*path));
    return view;
}

}  // namespace

void CorvadLogoViewController::viewDidLoad() {
    ZRSceneSwitchingViewController::viewDidLoad();
    view().setBackgroundColor({0, 0, 0, 1});
    startParnerLogoAnimation();
}

std::shared_ptr<ImageView> CorvadLogoViewController::addPicture(std::shared_ptr<ImageView> picture) {
    const Rect f = view().frame();
    const bool modern = deviceProfile().systemVersionNumber() >= 8;
    // Below version 8 the view's frame is taken as portrait and its sides are swapped: a frame of
    // 320 by 480 gives a picture of 480 by 320.
    picture->setFrame(modern ? Rect{0, 0, f.width, f.height} : Rect{0, 0, f.height, f.width});
    // Set before the picture joins the view, so it cannot appear at full strength ahead of its
    // fade.
    picture->setAlpha(0);
    view().addSubview(picture);
    imageView_ = picture;
    return picture;
}

void CorvadLogoViewController::fadeInAndOut(std::shared_ptr<ImageView> picture, double holdSeconds,
                                            AnimationCurve outCurve,
                                            void (CorvadLogoViewController::*next)()) {
    // The completions hold the scene and the picture weakly (the picture's animations hold them, so
    // a scene dropped mid-fade is freed) and keep the scene alive while they run: the last one may
    // hand the window to the next scene.
    std::weak_ptr<CorvadLogoViewController> scene =
        std::static_pointer_cast<CorvadLogoViewController>(shared_from_this());
    std::weak_ptr<ImageView> weakPicture = picture;
    ImageView* shown = picture.get();
    animateViews(
        {kFadeSeconds, kFadeInDelay, AnimationCurve::kEaseOut}, [shown] { shown->setAlpha(1); },
        [scene, weakPicture, holdSeconds, outCurve, next](bool) {
            std::shared_ptr<ImageView> p = weakPicture.lock();
            // When the picture or the scene has gone, the chain ends here and the delegate is not
            // asked for a switch.
            if (!p || scene.expired()) return;
            ImageView* faded = p.get();
            animateViews(
                {kFadeSeconds, holdSeconds, outCurve}, [faded] { faded->setAlpha(0); },
                [scene, weakPicture, next](bool) {
                    std::shared_ptr<CorvadLogoViewController> self = scene.lock();
                    if (!self) return;
                    if (std::shared_ptr<ImageView> gone = weakPicture.lock()) {
                        gone->removeFromSuperview();
                        // Must come before next, whose addPicture stores the following picture in
                        // the same field.
                        if (self->imageView_ == gone) self->imageView_.reset();
                    }
                    ((*self).*next)();
                });
        });
}

void CorvadLogoViewController::startParnerLogoAnimation() {
    // Checked first because a missing file would otherwise cost 3 s of black screen.
    if (Bundle::main().pathForResource("parner", "jpg").empty()) {
        startLogoAnimation();
        return;
    }
    fadeInAndOut(addPicture(pictureOf("parner.jpg")), 0, AnimationCurve::kEaseInOut,
                 &CorvadLogoViewController::startLogoAnimation);
}

void CorvadLogoViewController::startLogoAnimation() {
    fadeInAndOut(addPicture(pictureOf("logo-corvad.jpg")), 0, AnimationCurve::kEaseInOut,
                 &CorvadLogoViewController::startCopyRightAnimation);
}

void CorvadLogoViewController::startCopyRightAnimation() {
    std::shared_ptr<ImageView> copyright = Phone5ImageView::initWithFile("copyright.jpg");
    fadeInAndOut(addPicture(copyright), kCopyrightHoldSeconds, AnimationCurve::kEaseIn,
                 &CorvadLogoViewController::finish);
}

void CorvadLogoViewController::finish() {
    if (ZRSceneSwitingProtocal* delegate = switchNofifyDelegate()) delegate->wantToSwitch(*this, 1);
}
