/*
 * Turns PNG or JPEG bytes into RGBA rows, choosing the decoder by the first bytes. Each format has
 * an outer function that owns the library object and an inner one that holds the setjmp point and
 * does the reading. An error inside the library jumps to that point, the inner function returns
 * false, and the outer one destroys the object on both paths. After a failure out may already hold
 * a size or partial pixels, so it counts only when the result is true.
 */
#include "engine_util/ImagePixels.h"

#include <png.h>

#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "engine_util/PlatformServices.h"

namespace {

bool dimensionsAllowed(uint32_t width, uint32_t height) {
    return width > 0 && height > 0 && width <= kMaxImageDimension && height <= kMaxImageDimension;
}

// ---- PNG

struct PngSource {
    const uint8_t* data;
    size_t length;
    size_t pos;
};

void pngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    // pos never passes length, so the subtraction cannot wrap, whereas a test on pos + count could
    // overflow.
    if (count > src->length - src->pos) png_error(png, "truncated data");
    std::memcpy(out, src->data + src->pos, count);
    src->pos += count;
}

void pngError(png_structp png, png_const_charp message) {
    platformLog("png decode error: %s", message);
    // libpng requires that its error handler does not return; during reading this lands in the
    // setjmp of readPng.
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Only trivially destructible locals here: libpng leaves by longjmp.
bool readPng(png_structp png, png_infop info, PngSource& src, DecodedImage& out,
             std::vector<png_bytep>& rows) {
    // Set before the first call here that can raise an error. rows belongs to the caller, so a
    // jump back to this point skips no destructor of it.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &src, pngRead);
    png_set_user_limits(png, kMaxImageDimension, kMaxImageDimension);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
    if (!dimensionsAllowed(width, height)) {
        platformLog("png decode error: size %ux%u refused", unsigned(width), unsigned(height));
        return false;
    }
    bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    out.width = width;
    out.height = height;
    out.hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || trns;
    // Palette images count as 8 bits a component (their colours are 8-bit).
    out.lowDepth = depth < 8 && colorType != PNG_COLOR_TYPE_PALETTE;

    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Images without alpha get an opaque fourth byte; those that have alpha are left as they are.
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers below assume 4 bytes a pixel, so another layout is refused before any pixel
    // is written.
    if (png_get_rowbytes(png, info) != size_t(width) * 4) return false;

    out.rgba.resize(size_t(width) * height * 4);
    rows.resize(height);
    // For a 3 x 2 image the buffer is 24 bytes and row 1 starts at byte 12. The pointers hold only
    // as long as rgba is not resized again.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.rgba.data() + size_t(y) * width * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

bool decodePng(const uint8_t* bytes, size_t length, DecodedImage& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource src{bytes, length, 0};
    std::vector<png_bytep> rows;
    bool ok = readPng(png, info, src, out, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

// ---- JPEG

struct JpegError {
    // Must stay the first member: jpegExit casts the err pointer back to JpegError.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void jpegExit(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    platformLog("jpeg decode error: %s", text);
    longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Warnings mean damaged data (a truncated file is padded with grey): refuse them.
void jpegMessage(j_common_ptr cinfo, int level) {
    if (level < 0) jpegExit(cinfo);
}

bool readJpeg(jpeg_decompress_struct& cinfo, JpegError& err, const uint8_t* bytes, unsigned long length,
              DecodedImage& out) {
    if (setjmp(err.jump)) return false;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes, length);
    jpeg_read_header(&cinfo, TRUE);
    if (!dimensionsAllowed(cinfo.image_width, cinfo.image_height)) {
        platformLog("jpeg decode error: size %ux%u refused", unsigned(cinfo.image_width),
                    unsigned(cinfo.image_height));
        return false;
    }
    // libjpeg has no conversion from these four-component spaces to RGBA.
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) return false;
    // With this output format libjpeg-turbo sets the fourth byte to 0xff, so the pixels are
    // opaque.
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    out.width = cinfo.output_width;
    out.height = cinfo.output_height;
    out.hasAlpha = false;
    out.lowDepth = false;
    out.rgba.resize(size_t(out.width) * out.height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.rgba.data() + size_t(cinfo.output_scanline) * out.width * 4;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

bool decodeJpeg(const uint8_t* bytes, size_t length, DecodedImage& out) {
    // Zeroed so that jpeg_destroy_decompress finds a null memory manager and does nothing if
    // creation itself fails.
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegExit;
    err.mgr.emit_message = jpegMessage;
    bool ok = readJpeg(cinfo, err, bytes, length, out);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

}  // namespace

bool decodeImagePixels(const uint8_t* bytes, size_t length, DecodedImage& out) {
    if (bytes == nullptr || length == 0) return false;
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (length >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0) return decodePng(bytes, length, out);
    if (length >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) {
        return decodeJpeg(bytes, length, out);
    }
    return false;
}
