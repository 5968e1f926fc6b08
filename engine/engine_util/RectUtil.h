#pragma once
// Rectangle tests of the renderer, the map and the GUI graphics (x, y, width, height).

struct RectF {
    float x = 0, y = 0, width = 0, height = 0;
};

// True when the rectangles share an area (touching edges do not count).
bool rectsOverlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2);
// The intersection; width and height are 0 when there is none. True when both are above 0.
bool intersectRect(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2, int& rx, int& ry, int& rw,
                   int& rh);
bool intersectRectF(float x1, float y1, float w1, float h1, float x2, float y2, float w2, float h2, float& rx,
                    float& ry, float& rw, float& rh);
// The intersection with each edge truncated toward zero to a whole number; edges saturate at the int
// range and NaN edges count as 0.
bool intersectRectSnapped(const RectF& a, const RectF& b, RectF& out);
