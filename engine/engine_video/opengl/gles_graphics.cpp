/*
 * Queues draw commands and, at the flush, turns them into batched OpenGL ES 1 draw calls. The
 * queue functions append to a list; flushRenderCommands walks it in order, turns each command into
 * vertices or GL state, and draws the collected quads whenever the next command cannot join them.
 * Scaling, mirroring and rotation happen on the CPU, so images with different transforms can share
 * a batch. The state sits in one Renderer without a lock of its own. InitGraphics has to come
 * first, on the thread with the GL context, because it fills the angle tables and installs the
 * texture uploader.
 */
#include "engine_video/opengl/gles_graphics.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "engine_util/CanvasScale.h"
#include "engine_util/PlatformServices.h"
#include "engine_util/TextureData.h"
#include "engine_video/opengl/GlErrors.h"
#include "engine_video/opengl/TextureUpload.h"

namespace {

constexpr const char* kSourceFile = "engine/engine_video/opengl/gles_graphics";
constexpr int kGrowthStep = 100;
constexpr int kIndicesPerSlot = 8;  // an outline takes 8, a quad 6

// Read by GL directly from memory: the position is at byte 0, the texture coordinates at 8 and the
// colour at 16. setVertexPointers and renderImages use these offsets as plain numbers, so a change
// of layout has to be made there too.
struct Vertex {
    float x, y, u, v;
    uint8_t r, g, b, a;
};
static_assert(sizeof(Vertex) == 20, "the vertex layout is 20 bytes");

// The arrays come from realloc, so they must go back through free and not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using MallocArray = std::unique_ptr<T, FreeDeleter>;

// Grows a malloc'ed array to count elements; on failure the old array stays.
template <typename T>
bool growArray(MallocArray<T>& array, size_t count) {
    void* moved = std::realloc(array.get(), count * sizeof(T));
    if (!moved) return false;
    // realloc has already freed or reused the old block, so the pointer is given up without
    // freeing it; reset alone would free it a second time.
    array.release();
    array.reset(static_cast<T*>(moved));
    return true;
}

// The list being queued (commands, capacity, count), the batch being built during a flush (quads,
// batchKind, batchTexture) and the settings and counters around them. quads is 0 between batches.
struct Renderer {
    int canvasWidth = 0;
    int canvasHeight = 0;
    int mode = 1;
    float sinTable[360] = {};
    float cosTable[360] = {};

    MallocArray<RenderCommand> commands;
    MallocArray<Vertex> vertices;
    MallocArray<uint16_t> indices;
    int capacity = 0;
    // 0 means no limit.
    int capacityLimit = 0;
    int count = 0;

    int quads = 0;
    int batchKind = kRenderNothing;
    TextureData* batchTexture = nullptr;

    // The last blend queued since the previous flush, meaningful only while blendQueued is true.
    BlendPair lastBlend{0, 0};
    bool blendQueued = false;
    bool linearFilter = true;

    bool debugClient = false;
    int drawCalls = 0;
    int averageDrawCalls = 0;
    int maxDrawCalls = 0;
};

Renderer& renderer() {
    static Renderer r;
    return r;
}

// Bounded, because glGetError can go on reporting an error when no context is current and the loop
// would then never end.
void discardGlErrors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Grows the three arrays together by 100 slots, the first time to 100 commands, 400 vertices and
// 800 indices. A batch never has more quads than there are commands, so its vertices and indices
// fit. The capacity rises only when all three succeeded; an array that grew before a failure is
// just larger than needed.
bool growCommandList() {
    Renderer& r = renderer();
    const int wanted = r.capacity + kGrowthStep;
    bool ok = r.capacityLimit == 0 || wanted <= r.capacityLimit;
    ok = ok && growArray(r.commands, wanted);
    ok = ok && growArray(r.vertices, static_cast<size_t>(wanted) * 4);
    ok = ok && growArray(r.indices, static_cast<size_t>(wanted) * kIndicesPerSlot);
    r.capacity = ok ? wanted : r.capacity;
    platformLog("GL_MAX_COMMAND = %d", ok ? wanted : r.capacity);
    return ok;
}

void appendCommand(const RenderCommand& command) {
    Renderer& r = renderer();
    // When the list cannot grow the command is dropped and the frame goes on without it.
    if (r.count >= r.capacity && !growCommandList()) return;
    r.commands.get()[r.count++] = command;
}

// Shapes and clips are multiplied by the canvas scale here, when they are queued. Images are
// scaled in buildImageQuad at the flush, so a scale change in between affects only them.
RenderCommand shapeCommand(int kind, uint32_t color, uint32_t pixelType, float x, float y, float w, float h) {
    const float k = getCanvasScale();
    RenderCommand c;
    c.kind = kind;
    c.color = color;
    c.pixelType = pixelType;
    c.x = x * k;
    c.y = y * k;
    c.srcWidth = w * k;
    c.srcHeight = h * k;
    return c;
}

void unpackColor(uint32_t color, uint32_t pixelType, Vertex& v) {
    switch (pixelType) {
        case GL_UNSIGNED_SHORT_4_4_4_4:
            // 17 spreads 4 bits over the full byte: 15 x 17 = 255 and 8 x 17 = 136. The wider
            // fields scale by their maximum, so a 5-bit 16 gives 16 x 255 / 31 = 131.
            v.r = ((color >> 12) & 0xF) * 17;
            v.g = ((color >> 8) & 0xF) * 17;
            v.b = ((color >> 4) & 0xF) * 17;
            v.a = (color & 0xF) * 17;
            break;
        case GL_UNSIGNED_SHORT_5_5_5_1:
            v.r = ((color >> 11) & 0x1F) * 255 / 31;
            v.g = ((color >> 6) & 0x1F) * 255 / 31;
            v.b = ((color >> 1) & 0x1F) * 255 / 31;
            v.a = (color & 1) ? 255 : 0;
            break;
        case GL_UNSIGNED_SHORT_5_6_5:
            v.r = ((color >> 11) & 0x1F) * 255 / 31;
            v.g = ((color >> 5) & 0x3F) * 255 / 63;
            v.b = (color & 0x1F) * 255 / 31;
            v.a = 255;
            break;
        default:
            v.r = color & 0xFF;
            v.g = (color >> 8) & 0xFF;
            v.b = (color >> 16) & 0xFF;
            v.a = (color >> 24) & 0xFF;
            break;
    }
}

// Whole degrees into 0..359 (a negative angle counts back from 360).
int wrapDegrees(float angle) {
    // The result indexes the angle tables, so it has to stay in 0..359: 725 gives 5 and -90 gives
    // 270. Fractions of a degree are cut off.
    int a = truncateToInt(std::fmod(angle, 360.0f));
    return a < 0 ? a + 360 : a;
}

// Turns the four corners about (cx, cy). As y grows downwards, a positive angle turns clockwise on
// the screen. degrees must already be in 0..359.
void rotate(Vertex* q, int degrees, float cx, float cy) {
    const Renderer& r = renderer();
    const float c = r.cosTable[degrees];
    const float s = r.sinTable[degrees];
    for (int i = 0; i < 4; ++i) {
        const float dx = q[i].x - cx;
        const float dy = q[i].y - cy;
        q[i].x = cx + c * dx - s * dy;
        q[i].y = cy + s * dx + c * dy;
    }
}

// The corners are top left, bottom left, bottom right, top right. buildIndices relies on this
// order, and a line uses only corners 0 and 2, its two end points.
void buildShapeQuad(const RenderCommand& c, Vertex* q) {
    const float x = c.x, y = c.y, w = c.srcWidth, h = c.srcHeight;
    q[0] = {x, y, 0, 0, 0, 0, 0, 0};
    q[1] = {x, y + h, 0, 1, 0, 0, 0, 0};
    q[2] = {x + w, y + h, 1, 1, 0, 0, 0, 0};
    q[3] = {x + w, y, 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) unpackColor(c.color, c.pixelType, q[i]);
}

// The order of the steps matters: scale about the anchor, mirror, apply the view, multiply by the
// canvas scale, and only then rotate, so that rotation works on final canvas positions and does
// not skew the image.
void buildImageQuad(const RenderCommand& c, Vertex* q) {
    const TextureData& t = *c.texture;
    const float k = getCanvasScale();
    const float X = c.x, Y = c.y, AX = c.anchorX, AY = c.anchorY;
    const float sx = c.scaleX, sy = c.scaleY;
    float w = c.srcWidth, h = c.srcHeight;
    // A source size of 0 x 0 means the size of the whole texture.
    if (w == 0 && h == 0) {
        w = static_cast<float>(t.textureWidth);
        h = static_cast<float>(t.textureHeight);
    }

    // Each edge moves away from the anchor by the scale. With X 10, w 20, anchor 20 and scale 2
    // the left edge becomes 20 - 2 x 10 = 0 and the right 20 + 2 x 10 = 40.
    float left = AX - sx * (AX - X);
    float right = AX + sx * (X + w - AX);
    float top = AY - sy * (AY - Y);
    float bottom = AY + sy * (Y + h - AY);
    const bool mirrorX = c.flip == 'h' || c.flip == '~';
    const bool mirrorY = c.flip == 'v' || c.flip == '~';
    float angle = c.angle;
    // Swapping the edges mirrors the image, because the texture coordinates below stay with their
    // corner numbers.
    if (mirrorX) std::swap(left, right);
    if (mirrorY) std::swap(top, bottom);
    // A mirror in one axis reverses the sense of turning, so 30 becomes 330; with both axes
    // mirrored the angle stays.
    if (c.flip == 'h' || c.flip == 'v') angle = 360 - angle;

    // The view scales about its centre (view[2], view[3]): an edge at 10 with factor 2 and centre
    // 50 goes to 20 - 50 = -30. Two zero factors mean there is no view.
    if (c.view[0] != 0 || c.view[1] != 0) {
        const float fx = c.view[0], fy = c.view[1], cx = c.view[2], cy = c.view[3];
        left = left * fx + cx * (1 - fx);
        right = right * fx + cx * (1 - fx);
        top = top * fy + cy * (1 - fy);
        bottom = bottom * fy + cy * (1 - fy);
    }
    left *= k;
    right *= k;
    top *= k;
    bottom *= k;
    q[0].x = left, q[0].y = top;
    q[1].x = left, q[1].y = bottom;
    q[2].x = right, q[2].y = bottom;
    q[3].x = right, q[3].y = top;

    // Only a second angle of one degree or more turns.
    if (c.secondAngle >= 1) {
        // After a mirror, left holds the former right edge, so the distance to the pivot is
        // measured from that side and applied with the opposite sign.
        const float dx = mirrorX ? X + w - c.pivotX : c.pivotX - X;
        const float dy = mirrorY ? Y + h - c.pivotY : c.pivotY - Y;
        const float px = left + (mirrorX ? -sx : sx) * dx * k;
        const float py = top + (mirrorY ? -sy : sy) * dy * k;
        rotate(q, wrapDegrees(c.secondAngle), px, py);
    }
    const int degrees = wrapDegrees(angle);
    // The midpoint of two opposite corners is the centre of the quad even when the second angle
    // has already turned it.
    if (degrees != 0) rotate(q, degrees, (q[0].x + q[2].x) / 2, (q[0].y + q[2].y) / 2);

    const float Tw = static_cast<float>(t.textureWidth), Th = static_cast<float>(t.textureHeight);
    float s0 = 0, s1 = 1, t0 = 0, t1 = 1;
    if (w != 0 && h != 0 && Tw > 0 && Th > 0) {
        if (renderer().linearFilter) {
            // With linear filtering the coordinates run from the centre of the first texel to the
            // centre of the last, so neighbouring regions of an atlas do not bleed in. For srcX 0,
            // w 10 and a texture 100 wide, s0 is 0.005 and s1 is 0.095, the centre of texel 9.
            s0 = (2 * c.srcX + 1) / (2 * Tw);
            s1 = s0 + (2 * w - 2) / (2 * Tw);
            t0 = (2 * c.srcY + 1) / (2 * Th);
            t1 = t0 + (2 * h - 2) / (2 * Th);
        } else {
            s0 = c.srcX / Tw;
            s1 = (c.srcX + w) / Tw;
            t0 = c.srcY / Th;
            t1 = (c.srcY + h) / Th;
        }
    }
    q[0].u = s0, q[0].v = t0;
    q[1].u = s0, q[1].v = t1;
    q[2].u = s1, q[2].v = t1;
    q[3].u = s1, q[3].v = t0;
    // The tint comes from the texture record, not from the command, and is read at the flush.
    // Changing it after queueing therefore changes draws already in the list.
    for (int i = 0; i < 4; ++i) unpackColor(t.color, t.pixelType, q[i]);
}

void setVertexPointers(const Vertex* v) {
    const auto* base = reinterpret_cast<const uint8_t*>(v);
    glVertexPointer(2, GL_FLOAT, sizeof(Vertex), base);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), base + 16);
}

void countDrawCall() {
    Renderer& r = renderer();
    if (!r.debugClient) return;
    r.drawCalls += 1;
    // A running value updated at each draw call: half the old average plus half the count so far
    // in this frame, so 10 and 20 give 15.
    r.averageDrawCalls = (r.averageDrawCalls + r.drawCalls) / 2;
    if (r.drawCalls > r.maxDrawCalls) r.maxDrawCalls = r.drawCalls;
}

// Fills the index array for the current batch; returns the number of indices.
int buildIndices(int kind, int quads) {
    uint16_t* out = renderer().indices.get();
    int n = 0;
    for (int k = 0; k < quads; ++k) {
        // Each quad owns four vertices, so quad 2 starts at vertex 8. The index has 16 bits, which
        // is why the flush limits the size of a batch.
        const auto b = static_cast<uint16_t>(4 * k);
        if (kind == kRenderLine) {
            // From corner 0 to corner 2, the diagonal of the quad, which runs from (x, y) to (x +
            // w, y + h).
            out[n++] = b;
            out[n++] = b + 2;
        } else if (kind == kRenderRect) {
            const uint16_t outline[8] = {b,
                                         static_cast<uint16_t>(b + 1),
                                         static_cast<uint16_t>(b + 1),
                                         static_cast<uint16_t>(b + 2),
                                         static_cast<uint16_t>(b + 2),
                                         static_cast<uint16_t>(b + 3),
                                         static_cast<uint16_t>(b + 3),
                                         b};
            for (uint16_t i : outline) out[n++] = i;
        } else {
            const uint16_t tri[6] = {b,
                                     static_cast<uint16_t>(b + 3),
                                     static_cast<uint16_t>(b + 1),
                                     static_cast<uint16_t>(b + 1),
                                     static_cast<uint16_t>(b + 3),
                                     static_cast<uint16_t>(b + 2)};
            for (uint16_t i : tri) out[n++] = i;
        }
    }
    return n;
}

// Draws the quads collected so far and empties the batch, so that the next command writes from
// vertex 0 again. Without quads it returns at once, as after a clip or blend command.
void renderImages() {
    Renderer& r = renderer();
    if (r.quads == 0) return;
    const Vertex* v = r.vertices.get();
    const auto* base = reinterpret_cast<const uint8_t*>(v);
    bool draw = true;
    bool alphaUnit = false;
    GLenum primitive = GL_TRIANGLES;

    if (r.batchKind == kRenderImage) {
        TextureData* t = r.batchTexture;
        // A record without a texture cannot be drawn; its batch is skipped, but the cleanup below
        // still runs.
        if (!t || t->colorTexture == 0) {
            draw = false;
        } else {
            glActiveTexture(GL_TEXTURE0);
            glClientActiveTexture(GL_TEXTURE0);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, t->colorTexture);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            // Has to follow the bind, since the upload goes into the bound texture, and precede
            // the draw, so that text added to the atlas this frame is visible.
            if (t->dirty) TexSubImage2D(t);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), base + 8);
            // The second unit passes the colour of the first through unchanged and replaces the
            // alpha with that of the alpha texture. Both units use the same texture coordinates.
            if (t->alphaTexture != 0) {
                alphaUnit = true;
                glActiveTexture(GL_TEXTURE1);
                glClientActiveTexture(GL_TEXTURE1);
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, t->alphaTexture);
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
                glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
                glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_PREVIOUS);
                glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
                glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
                glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_TEXTURE);
                glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), base + 8);
            }
        }
    } else if (r.batchKind == kRenderLine || r.batchKind == kRenderRect) {
        primitive = GL_LINES;
    } else if (r.batchKind != kRenderFillRect) {
        draw = false;
    }

    if (draw) {
        setVertexPointers(v);
        const int n = buildIndices(r.batchKind, r.quads);
        glDrawElements(primitive, n, GL_UNSIGNED_SHORT, r.indices.get());
        countDrawCall();
    }
    // Unit 1 is switched off and unit 0 made active again, or the next batch would still take its
    // alpha from this texture and set its state on the wrong unit.
    if (alphaUnit) {
        glActiveTexture(GL_TEXTURE1);
        glClientActiveTexture(GL_TEXTURE1);
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glActiveTexture(GL_TEXTURE0);
        glClientActiveTexture(GL_TEXTURE0);
    }
    reportGlError(kSourceFile, "renderImages", __LINE__);
    if (glIsEnabled(GL_TEXTURE_2D)) {
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    r.quads = 0;
    r.batchTexture = nullptr;
}

GLint clampToGlInt(int64_t v) {
    return static_cast<GLint>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}

// glScissor counts from the bottom left, so y is turned round: on a canvas 600 high, y 10 and h
// 100 give 600 - 110 = 490. In mode 2 the axes are exchanged as well; for an 800 x 600 screen the
// full clip becomes (0, 0, 600, 800). A negative size is ignored and the previous clip stays,
// because GL would report an error.
void SetClip(int x, int y, int w, int h) {
    if (w < 0 || h < 0) return;
    const Renderer& r = renderer();
    // 64-bit sums: positions and sizes may come from anywhere in the int range.
    const int64_t bottom = int64_t{y} + h, right = int64_t{x} + w;
    if (r.mode == 2) {
        glScissor(clampToGlInt(r.canvasWidth - bottom), clampToGlInt(r.canvasHeight - right), h, w);
    } else {
        glScissor(x, clampToGlInt(r.canvasHeight - bottom), w, h);
    }
    reportGlError(kSourceFile, "SetClip", __LINE__);
}

// Writes one command into the batch or straight into GL state. Clip and blend take effect at once,
// which is correct only because the flush has drawn the quads of earlier commands before it gets
// here.
void applyCommand(const RenderCommand& c) {
    Renderer& r = renderer();
    r.batchKind = c.kind;
    switch (c.kind) {
        case kRenderImage:
            // Each quad is written behind those already in the batch, four vertices apart.
            buildImageQuad(c, r.vertices.get() + 4 * r.quads);
            ++r.quads;
            r.batchTexture = c.texture;
            break;
        case kRenderLine:
        case kRenderRect:
        case kRenderFillRect:
            buildShapeQuad(c, r.vertices.get() + 4 * r.quads);
            ++r.quads;
            r.batchTexture = nullptr;
            break;
        case kRenderClip:
            SetClip(truncateToInt(c.x), truncateToInt(c.y), truncateToInt(c.srcWidth),
                    truncateToInt(c.srcHeight));
            r.batchTexture = nullptr;
            break;
        case kRenderBlend:
            glBlendFunc(c.blendSource, c.blendDestination);
            break;
        default:
            break;
    }
}

// Angles, scales, flips and view factors are applied to the corners on the CPU, so only what the GL state
// holds ends a batch: the kind of primitive, the texture, the blend and the clip.
bool continuesBatch(const RenderCommand& a, const RenderCommand& b) {
    // A clip never joins a batch. A blend differs in kind from the images and shapes around it, so
    // it ends their batch too.
    return b.kind != kRenderClip && b.kind == a.kind && b.texture == a.texture &&
           b.blendSource == a.blendSource && b.blendDestination == a.blendDestination;
}

}  // namespace

BlendPair blendModePair(int kind) {
    switch (kind) {
        case 1:
            return {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR};
        case 2:
            return {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA};
        case 4:
            return {GL_SRC_ALPHA, GL_ONE};
        case 5:
            return {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
        default:
            // Kind 3, which the text atlas uses, ends up here: the source is taken as it is, as
            // premultiplied pixels require.
            return {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    }
}

// Call it with the GL context current. Mode 2 is a canvas turned by 90 degrees: width and height
// stay those seen by the caller, while the stored canvas size is exchanged. Commands still queued
// are discarded.
void InitGraphics(int width, int height, int mode) {
    Renderer& r = renderer();
    r.mode = mode == 2 ? 2 : 1;
    r.canvasWidth = r.mode == 2 ? height : width;
    r.canvasHeight = r.mode == 2 ? width : height;

    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    auto has = [extensions](const char* name) { return hasGlExtension(extensions, name); };
    auto text = [](bool b) { return b ? "true" : "false"; };
    platformLog("GameClient: GL_VENDOR:     %s", reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    platformLog("GameClient: GL_RENDERER:   %s", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    platformLog("GameClient: GL_VERSION:    %s", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    platformLog("bIsSupportNPOT = %s\n",
                text(has("GL_OES_texture_npot") || has("GL_APPLE_texture_2D_limited_npot")));
    platformLog("bIsSupportETC1 = %s\n", text(has("GL_OES_compressed_ETC1_RGB8_texture")));
    platformLog("bIsSupportDXT = %s\n",
                text(has("GL_EXT_texture_compression_dxt1") || has("GL_EXT_texture_compression_s3tc")));
    platformLog("bIsSupportPVRTC = %s\n", text(has("GL_IMG_texture_compression_pvrtc")));
    platformLog("bIsSupportATITC = %s\n",
                text(has("GL_AMD_compressed_ATC_texture") || has("GL_ATI_texture_compression_atitc")));

    glEnable(GL_BLEND);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnable(GL_SCISSOR_TEST);

    for (int i = 0; i < 360; ++i) {
        // 0.017453292 is pi / 180, degrees to radians. rotate depends on these tables, which hold
        // only zeros before this loop.
        const double radians = static_cast<double>(static_cast<float>(i) * 0.017453292f);
        r.sinTable[i] = static_cast<float>(std::sin(radians));
        r.cosTable[i] = static_cast<float>(std::cos(radians));
    }

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Puts the origin at the top left with y growing downwards, in canvas pixels.
    glOrthof(0, static_cast<float>(r.canvasWidth), static_cast<float>(r.canvasHeight), 0, -1, 1);
    glViewport(0, 0, r.canvasWidth, r.canvasHeight);
    setCanvasScale(1.0f);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    if (r.mode == 2) {
        // GL applies the last call to the vertices first: the centre moves to the origin, the
        // picture turns by 90 degrees and moves back to the canvas centre. With width 800 and
        // height 600, the point (0, 0) ends at (600, 0), the top right of the canvas.
        glTranslatef(static_cast<float>(r.canvasWidth / 2), static_cast<float>(r.canvasHeight / 2), 0);
        glRotatef(90, 0, 0, 1);
        glTranslatef(static_cast<float>(-(r.canvasHeight / 2)), static_cast<float>(-(r.canvasWidth / 2)), 0);
    }

    SetClip(0, 0, width, height);
    freeRenderBuffers();
    // From here on the calling thread counts as the GL thread; until then makeTexture returns 0.
    installGlTextureUploader();
    platformLog("InitGrahics success %%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%");
}

void freeRenderBuffers() {
    Renderer& r = renderer();
    r.commands.reset();
    r.vertices.reset();
    r.indices.reset();
    r.capacity = 0;
    r.count = 0;
    r.quads = 0;
    r.batchTexture = nullptr;
    r.blendQueued = false;
    // Comes after count is 0, so no queued command can refer to a record deleted here.
    deleteDeferredTextureRecords();
}

void clearScreen(int flag) {
    if (flag != 1) return;
    // glClear respects the scissor, so the test is switched off for a moment to clear the whole
    // screen and not just the last clip.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
}

// The command stores the record's address, not its contents, so the record has to live until the
// flush or have its draws dropped first.
void queueImage(const RenderCommand& command) {
    if (!command.texture) return;
    RenderCommand c = command;
    c.kind = kRenderImage;
    appendCommand(c);
}

void queueLine(uint32_t color, uint32_t pixelType, float x1, float y1, float x2, float y2) {
    // The end point is kept as an offset, which may be negative: from (10, 10) to (4, 30) it is
    // (-6, 20).
    appendCommand(shapeCommand(kRenderLine, color, pixelType, x1, y1, x2 - x1, y2 - y1));
}

void queueRect(uint32_t color, uint32_t pixelType, float x, float y, float w, float h) {
    appendCommand(shapeCommand(kRenderRect, color, pixelType, x, y, w, h));
}

void queueFillRect(uint32_t color, uint32_t pixelType, float x, float y, float w, float h) {
    appendCommand(shapeCommand(kRenderFillRect, color, pixelType, x, y, w, h));
}

void queueClip(int x, int y, int w, int h) {
    RenderCommand c = shapeCommand(kRenderClip, 0, 0, static_cast<float>(x), static_cast<float>(y),
                                   static_cast<float>(w), static_cast<float>(h));
    // Rounded up so that scaling does not shave a column or row off the clip: 101 at scale 0.5 is
    // 50.5 and becomes 51.
    c.srcWidth = std::ceil(c.srcWidth);
    c.srcHeight = std::ceil(c.srcHeight);
    appendCommand(c);
}

void queueBlend(uint32_t source, uint32_t destination) {
    Renderer& r = renderer();
    // Needs the flag besides the values, because 0, 0 is itself a valid blend pair in GL. A flush
    // resets the flag, so the first blend of each frame is queued again.
    if (r.blendQueued && r.lastBlend.source == source && r.lastBlend.destination == destination) return;
    RenderCommand c;
    c.kind = kRenderBlend;
    c.blendSource = source;
    c.blendDestination = destination;
    r.lastBlend = {source, destination};
    r.blendQueued = true;
    appendCommand(c);
}

// Draws the queue in order, then empties it. The deferred deletions come last, after the lock is
// released and count is 0, when no command can refer to the names or records any more.
void flushRenderCommands() {
    Renderer& r = renderer();
    discardGlErrors();
    r.drawCalls = 0;
    {
        // Records are read under this lock: another thread destroying one waits for the frame.
        std::lock_guard<std::mutex> lock(recordReadMutex());
        const RenderCommand* list = r.commands.get();
        for (int i = 0; i < r.count; ++i) {
            applyCommand(list[i]);
            // Batches stop before their 16-bit indices would wrap.
            const bool full = r.quads >= kMaxBatchQuads;
            // The end of the list is tested before list[i + 1] is read, and it also makes sure the
            // last batch is drawn.
            if (full || i + 1 >= r.count || !continuesBatch(list[i], list[i + 1])) renderImages();
        }
    }
    r.blendQueued = false;
    r.lastBlend = {0, 0};
    r.count = 0;
    discardGlErrors();
    deleteDeferredTextureNames();
    // Records deleted on other threads during the frame are no longer drawn.
    deleteDeferredTextureRecords();
}

void setTextureLinearFilter(bool on) {
    // Affects the texture coordinates from the next flush and the filter of textures made later;
    // existing textures keep theirs.
    renderer().linearFilter = on;
    platformLog("texture liner filter: %s\n", on ? "on" : "off");
}

bool getTextureLinearFilter() {
    return renderer().linearFilter;
}

int getDrawCallCount() {
    return renderer().drawCalls;
}
int getAverageDrawCalls() {
    return renderer().averageDrawCalls;
}
int getMaxDrawCalls() {
    return renderer().maxDrawCalls;
}

void resetDrawCallStats() {
    renderer().averageDrawCalls = 0;
    renderer().maxDrawCalls = 0;
}

int getCanvasWidth() {
    return renderer().canvasWidth;
}
int getCanvasHeight() {
    return renderer().canvasHeight;
}

int getQueuedCommandCount() {
    return renderer().count;
}
int getCommandCapacity() {
    return renderer().capacity;
}

const RenderCommand* getQueuedCommand(int index) {
    const Renderer& r = renderer();
    // The pointer is valid only until the list grows, since realloc may move it.
    return index >= 0 && index < r.count ? &r.commands.get()[index] : nullptr;
}

void setCommandCapacityLimit(int capacity) {
    // Checked when the list grows, in steps of 100: a limit of 250 stops a list that began empty
    // at 200. An array that is already larger does not shrink.
    renderer().capacityLimit = capacity;
}

void setRendererDebugClient(bool on) {
    renderer().debugClient = on;
}
bool rendererDebugClient() {
    return renderer().debugClient;
}

void dropQueuedDrawsOfTexture(uint32_t name) {
    Renderer& r = renderer();
    RenderCommand* list = r.commands.get();
    for (int i = 0; i < r.count; ++i) {
        RenderCommand& c = list[i];
        if (c.kind != kRenderImage || !c.texture) continue;
        if (c.texture->colorTexture == name || c.texture->alphaTexture == name) {
            // The command is turned into one that draws nothing instead of being removed, so the
            // others keep their places and order.
            c.kind = kRenderNothing;
            c.texture = nullptr;
        }
    }
}

void dropQueuedDrawsOfRecord(const TextureData* record) {
    Renderer& r = renderer();
    RenderCommand* list = r.commands.get();
    for (int i = 0; i < r.count; ++i) {
        RenderCommand& c = list[i];
        if (c.kind == kRenderImage && c.texture == record) {
            c.kind = kRenderNothing;
            c.texture = nullptr;
        }
    }
    // A batch without a texture is skipped by renderImages, so the record is not read after its
    // destruction.
    if (r.batchTexture == record) r.batchTexture = nullptr;
}
