/*
 * Encodes raw samples to PNG or JPEG in memory and decodes JPEG to RGB. EncodePng checks the
 * sample count, sets up row pointers and hands the libpng calls that can jump on error to
 * WritePng, so that cleanup happens in one place. The JPEG functions drive libjpeg a row at a
 * time, in the order of calls the library demands.
 */
#include "Support/PictureWriter.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <png.h>
#include <stdexcept>

namespace {

// The pointer fetched here is the string given to png_set_write_fn.
void AppendToString(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// Passed explicitly because libpng's default flush would treat the string pointer as a FILE.
void Flush(png_structp) {}

// The string and the rows belong to the caller, so a jump out of libpng skips no destructor here
// and leaves the caller able to free the structures.
bool WritePng(const PngPicture& picture, std::string& out, png_structp png, png_infop info,
              std::vector<png_bytep>& rows)
{
    // A libpng error in any call below comes back to this point with a nonzero result.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &out, AppendToString, Flush);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colourType,
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // libpng counts entries of three bytes, not bytes.
    if (!picture.palette.empty())
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(picture.palette.data()), int(picture.palette.size() / 3));
    if (!picture.transparency.empty())
        png_set_tRNS(png, info, picture.transparency.data(), int(picture.transparency.size()), nullptr);
    png_write_info(png, info);
    // Samples come one per byte; libpng packs them, so eight 1-bit samples become one byte in the
    // file.
    if (picture.bitDepth < 8)
        png_set_packing(png);
    // An interlaced picture is written in several passes over the same rows, so the row pointers
    // must stay valid throughout.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::string EncodePng(const PngPicture& picture)
{
    // Samples per pixel, indexed by PNG colour type; the zeros stand at 1 and 5, which are not PNG
    // types.
    static const int channels[] = {1, 0, 3, 1, 2, 0, 4};
    // Five RGB pixels at 16 bits take 5 * 3 * 2 = 30 bytes.
    const size_t stride = size_t(picture.width) * channels[picture.colourType] * (picture.bitDepth == 16 ? 2 : 1);
    if (picture.samples.size() != stride * picture.height)
        throw std::runtime_error("EncodePng: wrong sample count");
    std::vector<png_bytep> rows(picture.height);
    for (u32 y = 0; y < picture.height; ++y)
        rows[y] = const_cast<png_bytep>(picture.samples.data() + y * stride);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::string out;
    const bool written = WritePng(picture, out, png, info, rows);
    // Runs on success and failure alike, before the throw.
    png_destroy_write_struct(&png, &info);
    if (!written)
        throw std::runtime_error("EncodePng failed");
    return out;
}

std::string EncodeJpeg(u32 width, u32 height, int components, const std::vector<u8>& samples, int quality)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and settles pointer and size when compression finishes; the
    // bytes are copied after that and released with free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    // Must be set before jpeg_set_defaults, which chooses the file's colour space from it.
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = size_t(width) * components;
    // The library advances next_scanline with each row written.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

std::vector<u8> DecodeJpegRgb(const std::string& jpeg, u32* width, u32* height)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    jpeg_read_header(&info, TRUE);
    // Reading the header sets a default output colour space, so this comes after it and before
    // decompression starts. Grey pictures come out with three equal samples per pixel.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The output size is settled by jpeg_start_decompress.
    std::vector<u8> pixels(size_t(info.output_width) * info.output_height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + size_t(info.output_scanline) * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    if (width)
        *width = info.output_width;
    if (height)
        *height = info.output_height;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels;
}
