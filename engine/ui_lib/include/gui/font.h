#pragma once
// The GUI's font interface, its text shaders and the default font. Game thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace gui {

class Graphics;

// A copy of the text drawn offset under it in another colour (0xAARRGGBB).
struct FontShader {
    float value = 0;
    float dx = 0;
    float dy = 0;
    uint32_t color = 0;
    bool operator==(const FontShader&) const = default;
};

class Font {
public:
    virtual ~Font() = default;
    virtual int getWidth(const std::string& text) const = 0;
    virtual int getHeight() const = 0;
    // Byte index of the first prefix wider than x; the length when none is.
    virtual int getStringIndexAt(const std::string& text, int x) const;
    virtual void drawString(Graphics* graphics, const std::string& text, int x, int y, int unused) = 0;
    virtual void setRowHeight(int height) {}
    virtual int getRowHeight() const { return 0; }
    virtual void setSize(int size) {}
    virtual int getSize() const { return 0; }
    virtual void addShader(uint32_t color, float value, float dx, float dy);
    virtual void addShader(const FontShader& shader);
    virtual void setShaders(const std::vector<FontShader>& shaders);
    virtual const std::vector<FontShader>& getShaders() const { return shaders_; }

protected:
    std::vector<FontShader> shaders_;
};

// Fixed 8 by 8 fallback font: every byte is an outlined square.
class DefaultFont : public Font {
public:
    int getWidth(const std::string& text) const override { return 8 * static_cast<int>(text.size()); }
    int getHeight() const override { return 8; }
    int getStringIndexAt(const std::string& text, int x) const override;
    void drawString(Graphics* graphics, const std::string& text, int x, int y, int unused) override;
    virtual int drawGlyph(Graphics* graphics, unsigned char glyph, int x, int y);
};

}  // namespace gui
