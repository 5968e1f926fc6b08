#pragma once
// The process-wide canvas scale: canvas units to pixels, 1.0 at start-up, set by the game.
// The renderer multiplies queued coordinates by it; touch input divides by it.

float getCanvasScale();
void setCanvasScale(float scale);
