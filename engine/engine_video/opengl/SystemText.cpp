/*
 * Draws text by packing rasterised strings into one shared texture and drawing them as image
 * regions. A draw first looks the string up in FontManager; on a miss it measures the string,
 * takes room at the packing cursor, lets the font write the pixels, marks the record dirty and
 * stores the placement. The placed text is then queued as one image, and new pixels reach GL when
 * the flush draws a batch with the dirty record. Atlas regions and cached placements depend on
 * each other, so they are emptied together. The font and its selected size are shared under
 * g_fontMutex; the atlas has no lock.
 */
#include "engine_video/opengl/SystemText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "engine_util/PlatformServices.h"
#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/FontManager.h"
#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/SystemFont.h"
#include "engine_video/opengl/TextureUpload.h"

namespace {

// The GUI's global scale: GUI units to pixels. It is 1.0 and nothing changes it.
constexpr float kGuiScale = 1.0f;
// Blend kind of atlas images: the pixels are premultiplied.
constexpr int kAtlasBlend = 3;
constexpr int kDefaultFontSize = 14;

// Texts fill the atlas from left to right in rows. (column, row) is the top left corner of the
// next free place, and rowHeight is the tallest text of the current row so far, which decides
// where the next row starts.
struct TextAtlas {
    std::unique_ptr<TextureData> record;
    std::unique_ptr<uint8_t[]> pixels;  // 1024 x 1024 x 4, borrowed by the record
    int column = 0;
    int row = 0;
    int rowHeight = 0;
    int scale = 1;
    bool trimRequested = false;

    int width() const { return kTextAtlasSize * scale; }
};

// Null before initTextAtlas and after releaseTextAtlas; measuring works without it.
std::unique_ptr<TextAtlas> g_atlas;

// The system font, opened on first use; measuring may run before the atlas exists.
std::mutex g_fontMutex;
std::unique_ptr<SystemFont> g_font;
// Set before the first attempt to open the font, so a failed open is not repeated on every call.
bool g_fontTried = false;

// The font at the size, with g_fontMutex held; null without a font or for a size it refuses.
SystemFont* fontAt(int size) {
    if (!g_fontTried) {
        g_fontTried = true;
        g_font = SystemFont::open();
    }
    // One font object serves every size, so the size is selected again on each call. The caller
    // must keep g_fontMutex until it has finished with the font, or another thread could change
    // the size in between.
    if (!g_font || !g_font->setPixelSize(size)) return nullptr;
    return g_font.get();
}

int pixelSizeOf(int size) {
    return static_cast<int>(size * kGuiScale);
}

// Draws a placed text: makes the atlas texture when it is missing, then one image of the region.
void drawPlaced(Graphic& graphic, const TextPlacement& placed, int anchor, float x, float y,
                const float* view) {
    // With x = 100 and a text 50 wide, anchor 1 starts the image at 50 and anchor 2 at 75; other
    // anchors leave x alone.
    if (anchor == 1) {
        x -= placed.width;
    } else if (anchor == 2) {
        x -= placed.width / 2;
    }
    TextureData* record = g_atlas ? g_atlas->record.get() : nullptr;
    if (!record) return;
    if (record->colorTexture == 0) {
        // A failed upload keeps the record and its pixels for the next try.
        if (makeTexture(record) != 1) {
            platformLog("text atlas: texture not made\n");
            return;
        }
        // makeTexture has just sent the whole pixel array, including the text rasterised a moment
        // ago, so no partial upload is pending.
        record->uploaded = 1;
        record->dirty = 0;
    }
    const float s = 1.0f / kGuiScale;
    graphic.drawImage(record, &placed.region, view, 0, 0, 0, kAtlasBlend, x, y, x, y, s, s, 0, 0);
}

class SystemTextBackend : public GraphicTextBackend {
public:
    void drawString(Graphic& graphic, const char* text, int x, int y, uint32_t color, int anchor, int style,
                    int size, const float* view) override {
        drawSystemText(graphic, text, std::strlen(text), static_cast<float>(x), static_cast<float>(y), color,
                       size, anchor, style, view);
    }
    void drawShadowed(Graphic& graphic, const char* text, int x, int y, uint32_t color, int anchor, int size,
                      float dx, float dy, uint32_t shadowColor, const float* view) override {
        drawSystemTextShadowed(graphic, text, std::strlen(text), static_cast<float>(x), static_cast<float>(y),
                               color, size, anchor, 0, dx, dy, shadowColor, view);
    }
};

class SystemTextWindowServices : public WindowTextServices {
public:
    void startUp() override { initTextAtlas(); }
    void trimIfNearlyFull() override { trimTextAtlasIfNearlyFull(); }
    void release() override { releaseTextAtlas(); }
};

}  // namespace

std::unique_ptr<TextureData> createTextureData(uint32_t width, uint32_t height, uint32_t pixelType) {
    auto record = std::make_unique<TextureData>();
    record->imageWidth = record->textureWidth = width;
    record->imageHeight = record->textureHeight = height;
    record->pixelType = pixelType;
    record->centerX = width / 2.0f;
    record->centerY = height / 2.0f;
    record->color = packColor(255, 255, 255, 255, pixelType);
    record->dirty = 1;
    return record;
}

void selectSystemFont(int size) {
    std::lock_guard<std::mutex> lock(g_fontMutex);
    fontAt(size);
}

void initTextAtlas() {
    // A second start first gives back the old record, its texture and the cached placements that
    // point into it.
    if (g_atlas) releaseTextAtlas();
    auto atlas = std::make_unique<TextAtlas>();
    atlas->record = createTextureData(kTextAtlasSize, kTextAtlasSize, kPixelRGBA8888);
    atlas->record->hasAlpha = 1;
    constexpr size_t bytes = size_t{kTextAtlasSize} * kTextAtlasSize * 4;
    atlas->pixels.reset(new (std::nothrow) uint8_t[bytes]);
    if (atlas->pixels) {
        std::memset(atlas->pixels.get(), 0, bytes);
        // The record only borrows the array that TextAtlas owns, which is why releaseTextAtlas
        // detaches it before destroying the record.
        atlas->record->borrowedPixels = atlas->pixels.get();
        atlas->record->length = static_cast<uint32_t>(bytes);
    } else {
        platformLog("text atlas: no memory for the pixels\n");
    }
    g_atlas = std::move(atlas);
    selectSystemFont(kDefaultFontSize);
}

void releaseTextAtlas() {
    if (!g_atlas) return;
    TextureData& record = *g_atlas->record;
    record.borrowedPixels = nullptr;
    record.length = 0;
    destroyTextureData(record);
    g_atlas.reset();
    // The cached placements are regions of the atlas that has just gone, so they must not outlive
    // it.
    FontManager::destroyInstance();
}

// Cached placements still name their old regions after this, so a caller has to clear FontManager
// as well, as trimTextAtlasIfNearlyFull does.
void clearTextAtlas() {
    if (!g_atlas) return;
    TextAtlas& a = *g_atlas;
    if (a.pixels) std::memset(a.pixels.get(), 0, size_t{kTextAtlasSize} * kTextAtlasSize * 4);
    TextureData& record = *a.record;
    // With an update height of 0 TexSubImage2D sends nothing. The next text drawn widens the area
    // again.
    record.updateX = record.updateY = record.updateWidth = record.updateHeight = 0;
    record.dirty = 1;
    a.column = a.row = a.rowHeight = 0;
    a.trimRequested = false;
}

int measureSystemTextWidth(std::string_view text, int size) {
    const int pixelSize = pixelSizeOf(size);
    if (pixelSize > 0) {
        const int cached = FontManager::getInstance().cachedWidth(text, pixelSize);
        // A cached width of 0 counts as a miss and the text is measured with the font.
        if (cached > 0) return cached;
    }
    std::lock_guard<std::mutex> lock(g_fontMutex);
    SystemFont* font = fontAt(size);
    return font ? static_cast<int>(font->textWidth(text)) : 0;
}

int measureSystemTextHeight(std::string_view text, int size) {
    // "ab\ncd" counts as two lines, an empty text as one, and a "\n" at the end adds a line.
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    return lines * systemFontLineHeight(size);
}

int systemFontLineHeight(int size) {
    FontManager& cache = FontManager::getInstance();
    const int cached = cache.lineHeight(size);
    // 0 stands for "not cached". A failed measurement also gives 0 and is not stored, so a later
    // call tries again.
    if (cached != 0) return cached;
    int height = 0;
    {
        std::lock_guard<std::mutex> lock(g_fontMutex);
        // The line height of the sample text: the face's ascender to descender at that size.
        if (SystemFont* font = fontAt(size)) height = font->lineHeight();
    }
    if (height != 0) cache.setLineHeight(size, height);
    return height;
}

float systemFontDescent(int size) {
    FontManager& cache = FontManager::getInstance();
    const int cached = cache.descent(size);
    if (cached != 0) return static_cast<float>(cached);
    int descent = 0;
    {
        std::lock_guard<std::mutex> lock(g_fontMutex);
        // The descender is negative, so -3.7 becomes a descent of 3.
        if (SystemFont* font = fontAt(size)) descent = static_cast<int>(-font->descender());
    }
    if (descent != 0) cache.setDescent(size, descent);
    return static_cast<float>(descent);
}

// Writes pixels only: moving the cursor, marking the record dirty and growing the update area are
// left to drawSystemText.
void rasterizeSystemText(const char* text, size_t length, int x, int y, uint32_t color, int size) {
    if (!text || length == 0 || !g_atlas || !g_atlas->pixels) return;
    TextPixels target;
    target.pixels = g_atlas->pixels.get();
    target.width = target.height = kTextAtlasSize;
    target.stride = kTextAtlasSize * 4;
    std::lock_guard<std::mutex> lock(g_fontMutex);
    if (SystemFont* font = fontAt(size)) {
        font->draw(std::string_view(text, length), x, y, g_atlas->width(), color, target);
    }
}

void drawSystemText(Graphic& graphic, const char* text, size_t length, float x, float y, uint32_t color,
                    int size, int anchor, int style, const float* view) {
    if (!text || length == 0) return;
    const std::string_view s(text, length);
    const int p = pixelSizeOf(size);
    TextPlacement placed;
    if (FontManager::getInstance().find(s, p, color, style, &placed)) {
        drawPlaced(graphic, placed, anchor, x, y, view);
        return;
    }
    if (!g_atlas || !g_atlas->pixels) return;
    TextAtlas& a = *g_atlas;
    const int h = measureSystemTextHeight(s, p);
    const float d = systemFontDescent(p);
    const int w = measureSystemTextWidth(s, p);
    if (w <= 0 || h <= 0) return;
    // Such a text would not fit an empty atlas either, so no trim is requested; a request would
    // empty the atlas again on each attempt.
    if (w > a.width() || h > kTextAtlasSize * a.scale) {
        platformLog("text atlas: text of %dx%d pixels does not fit the atlas\n", w, h);
        return;
    }
    // Starts a new row when the text is wider than the rest of this one. With column 1000 and w 30
    // only 24 pixels are left, so a row at 0 with height 20 is followed by one at 21, the extra
    // pixel keeping the rows apart.
    if (a.width() - a.column < w) {
        a.row += a.rowHeight + 1;
        a.column = 0;
        a.rowHeight = 0;
    }
    // For example row 1010 with h 20 would end at 1030, past 1024. The request flag is needed
    // because rowHeight may just have been reset to 0, and the row test in
    // trimTextAtlasIfNearlyFull would then not fire.
    if (a.row + h > kTextAtlasSize * a.scale) {
        // No room below the last row: drawn once the next trim has emptied the atlas.
        a.trimRequested = true;
        return;
    }
    a.record->dirty = 1;
    rasterizeSystemText(text, length, a.column, a.row, color, p);
    auto entry = std::make_unique<TextTextureEntry>();
    entry->placement.region = {static_cast<float>(a.column), static_cast<float>(a.row), static_cast<float>(w),
                               static_cast<float>(h)};
    a.column += w;
    a.rowHeight = std::max(a.rowHeight, h);

    TextureData& record = *a.record;
    const int limit = kTextAtlasSize * a.scale;
    // The area starts at the origin and only grows until the atlas is cleared. A row at 21 with
    // height 20 gives an update height of 41, so earlier rows are sent again with the new one.
    record.updateX = 0;
    record.updateY = 0;
    record.updateWidth = static_cast<uint16_t>(std::min(limit, std::max<int>(record.updateWidth, a.column)));
    record.updateHeight =
        static_cast<uint16_t>(std::min(limit, std::max<int>(record.updateHeight, a.row + a.rowHeight)));

    entry->pixelSize = p;
    entry->color = color;
    entry->style = style;
    entry->text.assign(s);
    entry->placement.height = static_cast<int32_t>(h / kGuiScale);
    entry->placement.width = static_cast<int32_t>(w / kGuiScale);
    entry->placement.descent = d / kGuiScale;
    // Copied out before the entry is moved into the cache, because entry is null afterwards.
    placed = entry->placement;
    FontManager::getInstance().add(std::move(entry));
    drawPlaced(graphic, placed, anchor, x, y, view);
}

void drawSystemTextShadowed(Graphic& graphic, const char* text, size_t length, float x, float y,
                            uint32_t color, int size, int anchor, float value, float dx, float dy,
                            uint32_t shadowColor, const float* view) {
    // The shadow goes first so that the text covers it. Two different colours make two cache
    // entries and two atlas regions.
    drawSystemText(graphic, text, length, x + dx, y + dy, shadowColor, size, anchor, 0, view);
    drawSystemText(graphic, text, length, x, y, color, size, anchor, 0, view);
}

bool trimTextAtlasIfNearlyFull() {
    if (!g_atlas) return false;
    const TextAtlas& a = *g_atlas;
    // With a row height of 20 the limit is 1024 - 40 = 984: row 984 is kept and row 985 trims.
    if (!(a.row > kTextAtlasSize - 2 * a.rowHeight) && !a.trimRequested) return false;
    clearTextAtlas();
    FontManager::getInstance().clear();
    return true;
}

TextAtlasCursor getTextAtlasCursor() {
    TextAtlasCursor c;
    if (g_atlas) {
        c.column = g_atlas->column;
        c.row = g_atlas->row;
        c.rowHeight = g_atlas->rowHeight;
        c.trimRequested = g_atlas->trimRequested;
    }
    return c;
}

TextureData* getTextAtlasRecord() {
    return g_atlas ? g_atlas->record.get() : nullptr;
}

void installSystemText() {
    // Static, because the setters are given addresses that must stay valid after this function
    // returns.
    static SystemTextBackend backend;
    static SystemTextWindowServices services;
    setGraphicTextBackend(&backend);
    setWindowTextServices(&services);
}
