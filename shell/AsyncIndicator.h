// The loading background and the message overlay that the scripts open as native views: at most one
// progress overlay at a time, over a random background picture or alone. Main thread only; the
// background view and the flags are process-wide.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ProgressOverlay.h"
#include "platform/View.h"

class AsyncIndicator {
public:
    AsyncIndicator() = delete;

    // adaptivePath of "randomBG<n>.jpg" for n = 1, 2 or 3 drawn at random; "randomBG1.jpg" when that
    // variant has no file; absent when neither has.
    static std::optional<std::string> obtainRandomBGName();
    // The background view, sized to the view (landscape), made once; each call draws a new picture.
    static std::shared_ptr<View> getBackgroundViewInView(View& view);
    // A new overlay on the view (the previous one is let go), removed from its view once hidden.
    static std::shared_ptr<ProgressOverlay> getHudInView(View& view);

    // Nothing for a null view or while an overlay is shown.
    static void showLoadingBackgroundViewAbove(View* view);
    static void showMsg(const std::string& text, View* view);
    // Nothing without a shown overlay. Over the loading background: an animated hide and the
    // background leaves; alone: hidden at once.
    static void hideIndicator();

    static bool isShown();
    static bool isBackgroundShown();
    static ProgressOverlay* currentOverlay();

    // Tag of the background's image view.
    static constexpr int kBackgroundImageTag = 1024;
    // Replaces the draw of 1, 2 or 3 (tests); null restores the random one.
    static void setPictureNumberSource(std::function<int()> source);
};
