// The 2D drawing facade: current colour, blend kind and clip rectangle; turns images, lines,
// rectangles and clips into renderer commands. Game thread only, like the renderer it queues into.
#pragma once

#include <cstdint>
#include <memory>

struct TextureData;
struct ImageRegion;
class GameImage;
class EGLWindow;
class Graphic;

// A source rectangle in texture pixels.
struct SourceRect {
    float x = 0, y = 0, width = 0, height = 0;
};

// A clip rectangle in canvas units; the trailing word is always 0.
struct ClipRect {
    float x = 0, y = 0, width = 0, height = 0;
    int32_t flag = 0;
};

// The GUI graphics backend that draws GUI images; the GUI installs it with Graphic::setUiGraphics.
class GraphicGuiBackend {
public:
    virtual ~GraphicGuiBackend() = default;
    virtual bool isClipped() const = 0;
    virtual void drawGameImage(GameImage* image, const ImageRegion* region, const float* view, int x, int y,
                               bool clipped, int blendKind) = 0;
};

// System-font text drawing, installed by the text machinery (setGraphicTextBackend).
class GraphicTextBackend {
public:
    virtual ~GraphicTextBackend() = default;
    virtual void drawString(Graphic& graphic, const char* text, int x, int y, uint32_t color, int anchor,
                            int style, int size, const float* view) = 0;
    virtual void drawShadowed(Graphic& graphic, const char* text, int x, int y, uint32_t color, int anchor,
                              int size, float dx, float dy, uint32_t shadowColor, const float* view) = 0;
};
void setGraphicTextBackend(GraphicTextBackend* backend);

class Graphic {
public:
    explicit Graphic(EGLWindow* window);
    virtual ~Graphic();
    Graphic(const Graphic&) = delete;
    Graphic& operator=(const Graphic&) = delete;

    // 0xAARRGGBB in and out; kept as 0xAABBGGRR, the byte order of the vertices.
    void setColor(uint32_t argb);
    uint32_t getColor() const;

    void drawImage(TextureData* texture, const SourceRect* region, const float* view, int pivotX, int pivotY,
                   int flip, int blendKind, float x, float y, float anchorX, float anchorY, float scaleX,
                   float scaleY, float angle, float secondAngle);
    void drawGameImage(GameImage* image, const ImageRegion* region, const float* view, float x, float y);

    void drawLine(float x1, float y1, float x2, float y2);
    void drawRect(float x, float y, float w, float h);
    void fillRect(float x, float y, float w, float h);
    void drawPoint(float, float) {}

    void setClip(float x, float y, float w, float h);
    void clipRect(float x, float y, float w, float h);
    const ClipRect& getClip() const { return clip_; }
    void saveClip() { savedClip_ = clip_; }
    void restoreClip();

    void setFontSize(int size) { fontSize_ = size & 0xFF; }
    int getFontSize() const { return fontSize_; }
    void drawString(const char* text, int anchor, uint32_t color, const float* view, float x, float y);
    void drawSizedString(const char* text, int anchor, uint32_t color, int size, int style, const float* view,
                         float x, float y);
    void drawShaderString(const char* text, int anchor, uint32_t color, uint32_t shadowColor,
                          const float* view, float x, float y, float value, float dx, float dy);

    void setUiGraphics(GraphicGuiBackend* uiGraphics) { uiGraphics_ = uiGraphics; }
    GraphicGuiBackend* getUiGraphics() const { return uiGraphics_; }
    EGLWindow* getWindow() const { return window_; }
    uint32_t getBlendSource() const { return blendSource_; }
    uint32_t getBlendDestination() const { return blendDestination_; }

private:
    void queueStandardBlend();
    void storeAndQueueClip(const ClipRect& rect);

    int fontSize_ = 16;
    uint32_t color_ = 0;
    uint32_t blendSource_;
    uint32_t blendDestination_;
    ClipRect clip_;
    ClipRect savedClip_;
    EGLWindow* window_;
    GraphicGuiBackend* uiGraphics_ = nullptr;
};

std::unique_ptr<Graphic> graphicNew(EGLWindow* window);
