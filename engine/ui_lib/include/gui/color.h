#pragma once

#include <cstdint>
#include <string_view>

namespace gui {

// Reads a hexadecimal text with an optional "0x" prefix; any other character makes the result 0.
// Computed in 32 unsigned bits so that eight digits keep their bit pattern.
int hexToInt(std::string_view text);

struct Color {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 255;

    Color() = default;
    Color(int red, int green, int blue, int alpha) : r(red), g(green), b(blue), a(alpha) {}
    // From 0xRRGGBB and an alpha.
    Color(unsigned packed, int alpha)
        : r(static_cast<int>((packed >> 16) & 0xFF)),
          g(static_cast<int>((packed >> 8) & 0xFF)),
          b(static_cast<int>(packed & 0xFF)),
          a(alpha) {}
    // From a hexadecimal RRGGBB text and an alpha.
    Color(std::string_view hex, int alpha) : Color(static_cast<unsigned>(hexToInt(hex)), alpha) {}

    int getRGB() const { return (r << 16) | (g << 8) | b; }

    // Channel sums and differences clamped to 0..255; the result is opaque.
    Color operator+(const Color& other) const;
    Color operator-(const Color& other) const;
    bool operator==(const Color& other) const = default;
};

}  // namespace gui
