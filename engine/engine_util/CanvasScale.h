#pragma once
// The process-wide canvas scale: canvas units to pixels, 1.0 at start-up, set by the game.
// The renderer multiplies queued coordinates by it; touch input divides by it.

float getCanvasScale();
// A scale that is not finite or not above 0 is refused (logged); the scale in use stays.
void setCanvasScale(float scale);
