// The batch renderer: drawing calls queue RenderCommands during a frame; flushRenderCommands turns the
// list into vertices, merges runs of commands of one primitive kind, texture and blend up to the next clip,
// and issues one glDrawElements per batch. GL thread only (the game thread, on which InitGraphics ran):
// other threads reach it through the texture uploader's deferrals (TextureUpload.h).
#pragma once

#include <cstdint>

#include "engine_util/FloatToInt.h"

struct TextureData;

enum RenderKind : int32_t {
    kRenderImage = 0,
    kRenderLine = 1,
    kRenderRect = 2,
    kRenderFillRect = 3,
    kRenderNothing = 4,
    kRenderClip = 5,
    kRenderBlend = 6,
};

// One queued drawing step. Positions and sizes of shapes and clips are already in pixels.
struct RenderCommand {
    TextureData* texture = nullptr;
    float srcX = 0, srcY = 0, srcWidth = 0, srcHeight = 0;
    float x = 0, y = 0;
    float anchorX = 0, anchorY = 0;
    int16_t pivotX = 0, pivotY = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    float angle = 0;
    float secondAngle = 0;
    uint32_t color = 0;
    uint32_t pixelType = 0;
    int32_t kind = kRenderNothing;
    int32_t flip = 0;
    uint32_t blendSource = 0, blendDestination = 0;
    // fx, fy, cx, cy: an extra scale (fx, fy) about (cx, cy), none while fx and fy are 0. A copy, since
    // the widget or excerpt that queued the draw may be gone by the flush.
    float view[4] = {0, 0, 0, 0};
};

// A pair of GL blend factors.
struct BlendPair {
    uint32_t source;
    uint32_t destination;
};

// The GL factor pair of a blend kind (0 and unknown kinds: ONE, ONE_MINUS_SRC_ALPHA).
BlendPair blendModePair(int kind);

// Renderer start-up on the current GL context. mode 1: normal, 2: rotated by 90 degrees.
void InitGraphics(int width, int height, int mode);
void freeRenderBuffers();
// Flag 1 clears the whole drawable to opaque black, whatever the clip; other flags do nothing.
void clearScreen(int flag);

void queueImage(const RenderCommand& command);
void queueLine(uint32_t color, uint32_t pixelType, float x1, float y1, float x2, float y2);
void queueRect(uint32_t color, uint32_t pixelType, float x, float y, float w, float h);
void queueFillRect(uint32_t color, uint32_t pixelType, float x, float y, float w, float h);
void queueClip(int x, int y, int w, int h);
void queueBlend(uint32_t source, uint32_t destination);

// Draws and empties the command list (once per frame).
void flushRenderCommands();

// Texture filtering for textures made afterwards and for texture coordinates (on: linear).
void setTextureLinearFilter(bool on);
bool getTextureLinearFilter();

// The debug-client switch as the renderer sees it (draw calls are counted only while it is on); the
// game sets it together with its own.
void setRendererDebugClient(bool on);
bool rendererDebugClient();

// Turns queued draws of the GL texture name into no-ops (its record is going away mid-frame).
void dropQueuedDrawsOfTexture(uint32_t name);
// Turns queued draws of the record into no-ops without reading it (it is being destroyed).
void dropQueuedDrawsOfRecord(const TextureData* record);

// Draw-call statistics; counted while the debug-client switch is on.
int getDrawCallCount();
int getAverageDrawCalls();
int getMaxDrawCalls();
void resetDrawCallStats();

// Canvas size in pixels as the renderer uses it.
int getCanvasWidth();
int getCanvasHeight();

// Inspection of the command list, for the debug overlay and tests.
int getQueuedCommandCount();
int getCommandCapacity();
const RenderCommand* getQueuedCommand(int index);
// Makes growing the command list fail beyond this capacity (0: no limit). For tests.
void setCommandCapacityLimit(int capacity);

// Quads that share one draw call at most: 16-bit indices address 65,536 vertices.
constexpr int kMaxBatchQuads = 16384;
