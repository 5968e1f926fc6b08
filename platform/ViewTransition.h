// Replacing one view by another in its superview, the platform's view transition: the new view
// takes the old one's place (and its position among the subviews) at once, the old one leaves the
// superview, and the completion runs duration seconds later in a later turn of the main run loop.
// With no superview for the old view nothing is replaced, and the completion runs all the same.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/View.h"

void transitionFromView(const std::shared_ptr<View>& from, const std::shared_ptr<View>& to, double duration,
                        std::function<void(bool finished)> completion = {});
