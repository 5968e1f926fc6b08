/*
 * Swaps one view for another in the same superview at once; the duration only delays the
 * completion.
 */
#include "platform/ViewTransition.h"

#include <algorithm>

#include "platform/RunLoop.h"

void transitionFromView(const std::shared_ptr<View>& from, const std::shared_ptr<View>& to, double duration,
                        std::function<void(bool finished)> completion) {
    if (from && to && from != to) {
        if (View* parent = from->superview()) {
            const auto& siblings = parent->subviews();
            const auto it = std::find(siblings.begin(), siblings.end(), from);
            const size_t index = static_cast<size_t>(it - siblings.begin());
            // Inserting before removing puts the new view at the old one's index and pushes the
            // old one up by one.
            parent->insertSubview(to, index);
            from->removeFromSuperview();
        }
    }
    if (!completion) return;
    // Even a zero duration goes through a timer, so the completion never runs inside this call; a
    // negative duration counts as zero.
    RunLoop::main().addTimer(loopSeconds(std::max(0.0, duration)),
                             [completion = std::move(completion)] { completion(true); });
}
