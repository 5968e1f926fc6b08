// The system font: one scalable face found through fontconfig and drawn with FreeType. Measures text, breaks
// it into lines and draws it into RGBA pixels, never writing outside the target.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// RGBA 8888 pixels with premultiplied alpha (bytes R, G, B, A), rows from the top.
struct TextPixels {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row, at least width * 4
};

class SystemFont {
public:
    static constexpr int kMaxPixelSize = 1024;

    // The system font: the file set with setSystemFontFile, or else the fontconfig match of the system family
    // (a CJK sans-serif face). Null, with a log line, when no face can be opened.
    static std::unique_ptr<SystemFont> open();
    ~SystemFont();
    SystemFont(const SystemFont&) = delete;
    SystemFont& operator=(const SystemFont&) = delete;

    const std::string& family() const;
    const std::string& file() const;

    // Selects the pixel size of the calls below. False (the size unchanged) outside 1..kMaxPixelSize or when
    // the face refuses it.
    bool setPixelSize(int size);
    int pixelSize() const;

    // Metrics of the current size in pixels; the descender is negative (below the baseline).
    double ascender() const;
    double descender() const;
    // Whole pixels from one line's top to the next line's top: ascender - descender, truncated.
    int lineHeight() const;

    // Sum of the advances (with kerning) of one line's characters, in pixels.
    double lineWidth(std::string_view line);
    // Width of the widest of the pieces between "\n".
    double textWidth(std::string_view text);
    // Breaks the text at each "\n" and before any character whose advance would end right of wrapWidth
    // (character wrapping); every line keeps at least one character.
    std::vector<std::string_view> wrap(std::string_view text, double wrapWidth);
    // Draws the wrapped lines left aligned, the first line's top at (x, y), lineHeight apart, in the colour
    // 0xAARRGGBB composited over the target's pixels. Only pixels inside the target are written.
    void draw(std::string_view text, int x, int y, double wrapWidth, uint32_t argb, const TextPixels& target);

private:
    struct Impl;
    explicit SystemFont(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The font file to open instead of the fontconfig match ("" for the match). Takes effect at the next
// SystemFont::open.
void setSystemFontFile(const std::string& path);

// Decodes the UTF-8 character at text[i] and moves i past it. A malformed or truncated sequence gives U+FFFD
// and moves one byte.
uint32_t nextUtf8Char(std::string_view text, size_t& i);
