// The walk of CheckBlockPosition over a block grid: from the start toward the target, along one axis in
// steps while the next step is still short of the target and free, then onto the target's coordinate
// when it is free, then the same along the other axis. Both orders are walked unless the first reaches
// the target; the end point farther from the start wins. Coordinates are 32-bit, so a walk near the
// 16-bit limits cannot wrap.
#pragma once

#include <functional>

#include "game/ScriptAPI.h"

// blocked(x, y) answers whether a point is blocked. A start equal to the target, or a step of 0 or
// less, answers the start with order 0.
BlockPosition walkToFreePoint(const BlockWalk& walk, const std::function<bool(int32_t, int32_t)>& blocked);
