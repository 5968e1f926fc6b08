/*
 * Encodes pixels held in memory into PNG and JPEG bytes with libpng and libjpeg. Both encoders
 * write to memory and take tightly packed rows. They fail differently: a libpng error gives an
 * empty result, while a fatal libjpeg error ends the process through the standard error manager.
 */
#include <png.h>

#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <cstdlib>

#include "res/ResWriters.h"

namespace testres {

namespace {

void appendPng(png_structp png, png_bytep data, png_size_t length) {
    // The pointer is the one given to png_set_write_fn; libpng calls this repeatedly, and each
    // piece goes at the end.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

int pngColorType(PngColor c) {
    switch (c) {
        case PngColor::Grey:
            return PNG_COLOR_TYPE_GRAY;
        case PngColor::GreyAlpha:
            return PNG_COLOR_TYPE_GRAY_ALPHA;
        case PngColor::Rgb:
            return PNG_COLOR_TYPE_RGB;
        case PngColor::Rgba:
            return PNG_COLOR_TYPE_RGBA;
        case PngColor::Palette:
            return PNG_COLOR_TYPE_PALETTE;
    }
    return PNG_COLOR_TYPE_RGBA;
}

int channels(PngColor c) {
    switch (c) {
        case PngColor::Grey:
        case PngColor::Palette:
            return 1;
        case PngColor::GreyAlpha:
            return 2;
        case PngColor::Rgb:
            return 3;
        case PngColor::Rgba:
            return 4;
    }
    return 4;
}

}  // namespace

Bytes makePng(const PngSpec& spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this is set before the calls that write.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendPng, nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, pngColorType(spec.color),
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Takes whole triples only: 7 bytes give 2 colours and the last byte is dropped.
    for (std::size_t i = 0; i + 2 < spec.palette.size(); i += 3) {
        palette.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    }
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!spec.trns.empty()) {
        png_set_tRNS(png, info, spec.trns.data(), static_cast<int>(spec.trns.size()), nullptr);
    }
    // Palette and transparency must be set before this call, which writes the chunks ahead of the
    // image data; the sample transformations follow it.
    png_write_info(png, info);
    // Samples below 8 bits are given one a byte; libpng packs them.
    if (spec.bitDepth < 8) png_set_packing(png);
    if (spec.bitDepth == 16) png_set_swap(png);  // 16-bit samples given little-endian in host order
    std::size_t sampleBytes = spec.bitDepth == 16 ? 2 : 1;
    // Bytes in the caller's buffer, not in the file: 10 one-bit grey samples take 10 bytes here
    // and are packed into 2, while three 16-bit RGB pixels take 18.
    std::size_t rowBytes = spec.width * channels(spec.color) * sampleBytes;
    std::vector<png_bytep> rows(spec.height);
    for (std::uint32_t y = 0; y < spec.height; ++y)
        rows[y] = const_cast<png_bytep>(spec.pixels.data() + y * rowBytes);
    png_write_image(png, rows.data());  // writes every interlace pass
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes makeJpeg(std::uint32_t width, std::uint32_t height, int channelCount, const Bytes& pixels,
               int quality) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = channelCount;
    cinfo.in_color_space = channelCount == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Needs in_color_space to be set, and fills in default tables that jpeg_set_quality then
    // replaces, so the order matters.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // The library advances next_scanline as it takes rows.
    while (cinfo.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + cinfo.next_scanline * width * channelCount);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // buffer and size are final only after jpeg_finish_compress, as the library may move to a
    // larger buffer while it writes.
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    // jpeg_destroy_compress leaves the output buffer to the caller.
    std::free(buffer);
    return out;
}

}  // namespace testres
