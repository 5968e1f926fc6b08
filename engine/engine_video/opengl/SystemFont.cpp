/*
 * Draws system-font text into caller-supplied RGBA pixels through FreeType, with fontconfig
 * choosing the font file unless a path has been set. Opening a font finds the file, loads the face
 * and sets a first pixel size, so its metrics are usable at once. Measuring, wrapping and drawing
 * share one glyph cache and the same decoding and kerning, so they agree on where characters fall.
 * Positions run in 26.6 fixed point, 64 units to the pixel, until whole pixels are needed. Only
 * the override path has a mutex; an opened font takes no lock, though even measuring can change
 * its cache.
 */
#include "engine_video/opengl/SystemFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "engine_util/PlatformServices.h"

namespace {

// The family that stands for the phone's system font; it covers Latin and CJK text.
constexpr const char* kSystemFamily = "WenQuanYi Micro Hei";
// Rendered glyphs (and their coverage bytes) kept per font before the cache starts over.
constexpr size_t kMaxCachedGlyphs = 4096;
constexpr size_t kMaxCachedBytes = size_t{8} << 20;
// Positions farther out than this cannot reach any target.
constexpr int64_t kMaxPosition = int64_t{1} << 24;

std::mutex g_fileMutex;
std::string g_fileOverride;

struct FontFile {
    std::string path;
    int index = 0;
};

// The fontconfig match of the system family, in Chinese, falling back to what fontconfig offers.
bool matchFont(FontFile* out) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    // Families are added in order of preference, so sans-serif counts only after the system
    // family.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kSystemFamily));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must run before FcFontMatch: the first applies the configuration's rules,
    // the second fills in the values still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* file = nullptr;
    int index = 0;
    const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (found) {
        // The string belongs to the match pattern, so it is copied before the pattern is
        // destroyed.
        out->path = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out->index = index;
    }
    FcPatternDestroy(match);
    return found;
}

// Only the file name is kept, so fontconfig is shut down again and holds no memory.
bool matchSystemFont(FontFile* out) {
    if (!FcInit()) return false;
    const bool found = matchFont(out);
    FcFini();
    return found;
}

struct Glyph {
    FT_Pos advance = 0;  // 26.6
    int left = 0, top = 0;
    int width = 0, rows = 0;
    std::vector<uint8_t> coverage;  // rows x width, top row first
};

// Multiplies two values of 0 to 255 as if 255 were 1, rounding to the nearest: 128 and 128 give
// 16511 / 255 = 64. A factor of 255 returns the other value unchanged.
int mulDiv255(int a, int b) {
    return (a * b + 127) / 255;
}

// Source over destination, both premultiplied; the rounded sum can pass 255 by one.
uint8_t over(int source, int destination, int keep) {
    return static_cast<uint8_t>(std::min(255, source + mulDiv255(destination, keep)));
}

}  // namespace

// Decodes the character at i and moves i past it; i must be less than the size of the text. A
// malformed sequence gives U+FFFD and moves i by one byte only, so a caller's loop keeps advancing
// and can pick up at the next valid lead byte.
uint32_t nextUtf8Char(std::string_view text, size_t& i) {
    const auto lead = static_cast<uint8_t>(text[i]);
    int length = 0;
    while (length < 8 && (lead & (0x80 >> length))) ++length;
    if (length == 0) {
        ++i;
        return lead;
    }
    // The count of leading one bits is the sequence length. A count of 1 is a stray continuation
    // byte, above 4 is no UTF-8 lead, and the last test catches a sequence cut off by the end of
    // the text.
    if (length == 1 || length > 4 || i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the payload bits of the lead byte; each continuation byte then adds six. For C3 A9 the
    // length is 2, the lead gives 3, and (3 << 6) | 0x29 is 0xE9.
    uint32_t c = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<uint8_t>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (next & 0x3F);
    }
    i += length;
    return c;
}

// Takes effect at the next open; fonts already open keep their file. An empty path brings back the
// fontconfig match.
void setSystemFontFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_fileMutex);
    g_fileOverride = path;
}

struct SystemFont::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string family;
    std::string file;
    int size = 0;
    std::unordered_map<uint64_t, Glyph> glyphs;
    size_t glyphBytes = 0;

    // The face goes first, because closing the library would also destroy its faces. The null
    // checks let open drop a half-built Impl at any step.
    ~Impl() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    // The rendered glyph of a character at the current size; null when the face cannot render it.
    const Glyph* glyph(uint32_t codepoint, FT_UInt* indexOut) {
        // A character the font lacks gets index 0, which is loaded like any other index and shows
        // the font's missing-glyph shape.
        const FT_UInt index = FT_Get_Char_Index(face, codepoint);
        *indexOut = index;
        // The size fills the upper 32 bits and the glyph index the lower, so size 14 with index 36
        // is 0x0000000E00000024. Glyphs of several sizes can therefore coexist, and changing the
        // size needs no cache flush.
        const uint64_t key = (uint64_t{static_cast<uint32_t>(size)} << 32) | index;
        auto found = glyphs.find(key);
        if (found != glyphs.end()) return &found->second;
        // Embedded bitmaps are skipped, so the glyph is rendered from its outline.
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) != 0) return nullptr;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        Glyph g;
        g.advance = slot->advance.x;
        // A glyph without pixels, such as a space, is cached with its advance and empty coverage,
        // so it still moves the pen.
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.buffer && bitmap.width > 0 && bitmap.rows > 0) {
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.width = static_cast<int>(bitmap.width);
            g.rows = static_cast<int>(bitmap.rows);
            g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
            const int pitch = bitmap.pitch;
            // With a negative pitch the top row is the last one in memory: for pitch -4 and 3
            // rows, reading starts at byte 8 and steps back to 4 and 0. Copying row by row also
            // drops any padding.
            const uint8_t* row0 = pitch >= 0 ? bitmap.buffer : bitmap.buffer + (g.rows - 1) * -pitch;
            for (int r = 0; r < g.rows; ++r) {
                std::copy_n(row0 + static_cast<ptrdiff_t>(r) * pitch, g.width,
                            &g.coverage[size_t(r) * g.width]);
            }
        }
        // Emptying the cache invalidates every glyph pointer returned before, so a caller must
        // finish with one before asking for the next. This happens ahead of the insertion, so the
        // new glyph is kept.
        if (glyphs.size() >= kMaxCachedGlyphs || glyphBytes + g.coverage.size() > kMaxCachedBytes) {
            glyphs.clear();
            glyphBytes = 0;
        }
        glyphBytes += g.coverage.size();
        return &glyphs.emplace(key, std::move(g)).first->second;
    }

    // Calls visit(glyph, pen) for each drawable character of one line, pen being the character's origin
    // (26.6) after kerning; returns the line's advance.
    template <typename Visit>
    FT_Pos walkLine(std::string_view line, Visit visit) {
        FT_Pos pen = 0;
        FT_UInt previous = 0;
        for (size_t i = 0; i < line.size();) {
            const uint32_t c = nextUtf8Char(line, i);
            // Control characters, tabs and newlines included, take no space and leave the kerning
            // pair as it was.
            if (c < 0x20) continue;
            FT_UInt index = 0;
            const Glyph* g = glyph(c, &index);
            if (!g) continue;
            pen += kerning(previous, index);
            previous = index;
            visit(*g, pen);
            pen += g->advance;
        }
        return pen;
    }

    FT_Pos kerning(FT_UInt previous, FT_UInt index) const {
        // Index 0 means the start of a line or a character missing from the font; neither is
        // kerned.
        if (!previous || !index || !FT_HAS_KERNING(face)) return 0;
        FT_Vector delta{0, 0};
        if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta) != 0) return 0;
        return delta.x;
    }
};

SystemFont::SystemFont(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SystemFont::~SystemFont() = default;

std::unique_ptr<SystemFont> SystemFont::open() {
    // A path set by setSystemFontFile skips fontconfig and uses face index 0.
    FontFile file;
    {
        std::lock_guard<std::mutex> lock(g_fileMutex);
        file.path = g_fileOverride;
    }
    if (file.path.empty() && !matchSystemFont(&file)) {
        platformLog("system font: no font matches %s\n", kSystemFamily);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    if (FT_Init_FreeType(&impl->library) != 0) {
        // Cleared on failure so that the destructor does not release something that was never
        // created.
        impl->library = nullptr;
        platformLog("system font: FreeType does not start\n");
        return nullptr;
    }
    if (FT_New_Face(impl->library, file.path.c_str(), file.index, &impl->face) != 0) {
        impl->face = nullptr;
        platformLog("system font: cannot open %s\n", file.path.c_str());
        return nullptr;
    }
    // Callers may ask for any size in range, which a font made only of fixed bitmaps could not
    // provide.
    if (!FT_IS_SCALABLE(impl->face)) {
        platformLog("system font: %s is not scalable\n", file.path.c_str());
        return nullptr;
    }
    FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE);
    impl->family = impl->face->family_name ? impl->face->family_name : "";
    impl->file = file.path;
    std::unique_ptr<SystemFont> font(new SystemFont(std::move(impl)));
    // The face has no size metrics until a size is set, so the first one is chosen here.
    if (!font->setPixelSize(14)) return nullptr;
    return font;
}

const std::string& SystemFont::family() const {
    return impl_->family;
}
const std::string& SystemFont::file() const {
    return impl_->file;
}

bool SystemFont::setPixelSize(int size) {
    if (size == impl_->size) return true;
    if (size < 1 || size > kMaxPixelSize) {
        platformLog("system font: pixel size %d out of range\n", size);
        return false;
    }
    if (FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(size)) != 0) {
        platformLog("system font: pixel size %d refused\n", size);
        // Goes back to the previous size, so that the face and the stored size, which is part of
        // the cache key, still agree.
        if (impl_->size > 0) FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(impl_->size));
        return false;
    }
    impl_->size = size;
    return true;
}

int SystemFont::pixelSize() const {
    return impl_->size;
}

double SystemFont::ascender() const {
    return impl_->face->size->metrics.ascender / 64.0;
}
// The descender is negative below the baseline, which is why lineHeight subtracts it: 13 and -4
// give 17. The font's extra line gap is not included.
double SystemFont::descender() const {
    return impl_->face->size->metrics.descender / 64.0;
}
int SystemFont::lineHeight() const {
    return static_cast<int>(ascender() - descender());
}

double SystemFont::lineWidth(std::string_view line) {
    // The visitor does nothing, as only the final pen position matters. Newlines are skipped here,
    // so text of several lines belongs in textWidth.
    return impl_->walkLine(line, [](const Glyph&, FT_Pos) {}) / 64.0;
}

double SystemFont::textWidth(std::string_view text) {
    double widest = 0;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        // Splits at newlines only, without wrapping. Empty text, or the empty piece after a final
        // newline, counts as a line of width 0.
        widest = std::max(widest,
                          lineWidth(text.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return widest;
}

// Breaks between characters, not words, and at each newline, which belongs to neither line. The
// pieces are views into text, so its storage must outlive them. Empty text gives one empty line,
// and a final newline adds one.
std::vector<std::string_view> SystemFont::wrap(std::string_view text, double wrapWidth) {
    std::vector<std::string_view> lines;
    // A width past any text (infinite included) wraps nothing; NaN wraps like 0.
    const double width = std::isnan(wrapWidth) ? 0.0 : std::clamp(wrapWidth, 0.0, 1.0e9);
    const FT_Pos limit = static_cast<FT_Pos>(std::floor(width * 64));
    size_t start = 0;
    FT_Pos pen = 0;
    FT_UInt previous = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t here = i;
        const uint32_t c = nextUtf8Char(text, i);
        if (c == '\n') {
            lines.push_back(text.substr(start, here - start));
            start = i;
            pen = 0;
            previous = 0;
            continue;
        }
        if (c < 0x20) continue;
        FT_UInt index = 0;
        const Glyph* g = impl_->glyph(c, &index);
        if (!g) continue;
        FT_Pos next = pen + impl_->kerning(previous, index) + g->advance;
        // The character that would cross the limit starts the next line. With advances of 640 and
        // a width of 25 the limit is 1600, so the third character, reaching 1920, moves down. The
        // second test prevents an empty piece when even the first character is too wide, so a
        // width of 0 still makes progress.
        if (next > limit && here > start) {
            lines.push_back(text.substr(start, here - start));
            start = here;
            // The kerning is dropped, since the character now has no neighbour to its left.
            next = g->advance;
        }
        pen = next;
        previous = index;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// Here x and y are the left edge and the top of the first line, not its baseline. The target must
// hold premultiplied colour in the byte order red, green, blue, alpha.
void SystemFont::draw(std::string_view text, int x, int y, double wrapWidth, uint32_t argb,
                      const TextPixels& target) {
    // Each row must have room for width pixels of four bytes, or the clipping below would not keep
    // writes inside the row.
    if (!target.pixels || target.width <= 0 || target.height <= 0 || target.stride < target.width * 4) return;
    if (x < -kMaxPosition || x > kMaxPosition || y < -kMaxPosition || y > kMaxPosition) return;
    const int alpha = static_cast<int>(argb >> 24);
    const int red = static_cast<int>((argb >> 16) & 0xFF);
    const int green = static_cast<int>((argb >> 8) & 0xFF);
    const int blue = static_cast<int>(argb & 0xFF);
    if (alpha == 0) return;

    const std::vector<std::string_view> lines = wrap(text, wrapWidth);
    const int height = lineHeight();
    const int64_t ascent = static_cast<int64_t>(std::lround(ascender()));
    for (size_t n = 0; n < lines.size(); ++n) {
        const int64_t baseline = y + ascent + static_cast<int64_t>(n) * height;
        impl_->walkLine(lines[n], [&](const Glyph& g, FT_Pos pen) {
            // The shift drops the pen's fraction, so glyphs land on whole pixels. Clipping then
            // picks the visible part: a glyph 10 wide at left -3 draws columns 3 to 9, starting at
            // target column 0. A glyph wholly outside leaves an empty range.
            const int64_t left = x + (pen >> 6) + g.left;
            const int64_t top = baseline - g.top;
            // The glyph's rows and columns that land inside the target.
            const int64_t c0 = std::max<int64_t>(0, -left),
                          c1 = std::min<int64_t>(g.width, target.width - left);
            const int64_t r0 = std::max<int64_t>(0, -top),
                          r1 = std::min<int64_t>(g.rows, target.height - top);
            for (int64_t r = r0; r < r1; ++r) {
                const uint8_t* cover = &g.coverage[static_cast<size_t>(r * g.width)];
                uint8_t* out = target.pixels + (top + r) * target.stride + (left + c0) * 4;
                for (int64_t k = c0; k < c1; ++k, out += 4) {
                    const int cov = cover[k];
                    if (cov == 0) continue;
                    // Coverage scales the text's alpha, and the colour is premultiplied by the
                    // result. Red 255 with alpha 128 and coverage 128 gives a = 64 and keep = 191,
                    // so a clear pixel gets red 64 and alpha 64, while opaque white stays at 64 +
                    // 191 = 255 in both.
                    const int a = mulDiv255(alpha, cov);
                    const int keep = 255 - a;
                    out[0] = over(mulDiv255(red, a), out[0], keep);
                    out[1] = over(mulDiv255(green, a), out[1], keep);
                    out[2] = over(mulDiv255(blue, a), out[2], keep);
                    out[3] = over(a, out[3], keep);
                }
            }
        });
    }
}
