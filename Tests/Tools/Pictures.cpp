/*
 * Reads PNG and JPEG files into memory for the tests and cuts a strip font into glyph rectangles.
 * ReadPicture picks the reader by extension; the reader loads the whole file through ReadBytes and
 * hands it to its decoder. Failures are reported in Picture::error and not thrown, so callers
 * check it before using pixels. Inside the decoders, fatal library errors return by longjmp to a
 * setjmp point that frees the library's state. Pixel, and CutStripFont through it, rely on three
 * packed bytes per pixel.
 */
#include "Tools/Pictures.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <jpeglib.h>
#include <png.h>

u32 Picture::Pixel(u32 x, u32 y) const
{
    // Rows have no padding: in a picture 4 wide, pixel (1, 2) starts at byte (2 * 4 + 1) * 3 = 27.
    // Nothing checks the range, so x and y must lie inside.
    const u8* p = rgb.data() + (size_t(y) * width + x) * 3;
    return u32(p[0]) << 16 | u32(p[1]) << 8 | p[2];
}

std::string ReadBytes(const std::string& path)
{
    // Binary mode keeps CR LF pairs as they are. A file that cannot be opened gives an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> ShowScriptFiles()
{
    std::vector<std::string> files = {"Script.txt"};
    std::istringstream script(ReadBytes(std::string(SHOW_SOURCE_DIR) + "/Script.txt"));
    std::string line;
    while (std::getline(script, line)) {
        // The searched text is nine characters long, so the name starts at include + 9. A line
        // without it, or without a closing quote, adds nothing.
        const size_t include = line.find("INCLUDE \"");
        const size_t end = include == std::string::npos ? include : line.find('"', include + 9);
        if (end != std::string::npos)
            files.push_back(line.substr(include + 9, end - include - 9));
    }
    return files;
}

namespace {

u32 BigEndian32(const std::string& bytes, size_t at)
{
    return u32(u8(bytes[at])) << 24 | u32(u8(bytes[at + 1])) << 16 | u32(u8(bytes[at + 2])) << 8 | u8(bytes[at + 3]);
}

struct PngSource {
    const std::string* bytes;
    size_t             at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // png_error does not return; it jumps to the setjmp in DecodePng, so the copy stays within the
    // bytes.
    if (source->at + length > source->bytes->size())
        png_error(png, "truncated");
    std::copy_n(source->bytes->data() + source->at, length, reinterpret_cast<char*>(out));
    source->at += length;
}

bool DecodePng(const std::string* bytes, Picture* picture)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One branch serves both a failed creation and any later libpng error, which arrives here by a
    // jump. It has to stand before the first read.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    PngSource source{bytes, 0};
    png_set_read_fn(png, &source, ReadFromMemory);
    png_read_info(png, info);
    picture->width = png_get_image_width(png, info);
    picture->height = png_get_image_height(png, info);
    picture->bitDepth = png_get_bit_depth(png, info);
    picture->channels = png_get_channels(png, info);
    // No conversion is requested, so a row is as long as the file's format makes it and need not
    // be width * 3.
    const size_t rowBytes = png_get_rowbytes(png, info);
    picture->rgb.resize(rowBytes * picture->height);
    for (u32 y = 0; y < picture->height; ++y)
        png_read_row(png, picture->rgb.data() + rowBytes * y, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct JpegErrors {
    jpeg_error_mgr base;
    jmp_buf        escape;
};

void JpegFail(j_common_ptr info)
{
    // The cast holds because base is the first member. Returning instead would let libjpeg carry
    // on after a fatal error.
    longjmp(reinterpret_cast<JpegErrors*>(info->err)->escape, 1);
}

bool DecodeJpeg(const std::string* bytes, Picture* picture)
{
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.base);
    // Set after jpeg_std_error, which fills in the default handler that ends the process.
    errors.base.error_exit = JpegFail;
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
    jpeg_read_header(&cinfo, TRUE);
    picture->channels = u32(cinfo.num_components);
    // Must stand between jpeg_read_header, which sets a default, and jpeg_start_decompress, which
    // uses it.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    picture->width = cinfo.output_width;
    picture->height = cinfo.output_height;
    picture->bitDepth = 8;
    picture->rgb.resize(size_t(picture->width) * picture->height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = picture->rgb.data() + size_t(cinfo.output_scanline) * picture->width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}   // namespace

Picture ReadPng(const std::string& path)
{
    Picture picture;
    const std::string bytes = ReadBytes(path);
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
        picture.error = "not a PNG";
        return picture;
    }
    // A chunk is a 4-byte length, a 4-byte name, the data and a 4-byte checksum: a header chunk of
    // length 13 moves at from 8 to 33.
    for (size_t at = 8; at + 8 <= bytes.size();) {
        const u32 length = BigEndian32(bytes, at);
        picture.chunks.push_back(bytes.substr(at + 4, 4));
        at += 12 + size_t(length);
    }
    if (!DecodePng(&bytes, &picture))
        picture.error = "libpng refuses it";
    return picture;
}

Picture ReadJpeg(const std::string& path)
{
    Picture picture;
    const std::string bytes = ReadBytes(path);
    if (!DecodeJpeg(&bytes, &picture))
        picture.error = "libjpeg refuses it";
    return picture;
}

Picture ReadPicture(const std::string& path)
{
    return path.size() > 4 && path.substr(path.size() - 4) == ".jpg" ? ReadJpeg(path) : ReadPng(path);
}

// The reading rules of the engine's bitmap font, written out once more here.
std::vector<GlyphRect> CutStripFont(const Picture& font, std::string& reason)
{
    const u32 red = 0xFF0000;
    std::vector<GlyphRect> glyphs;
    u32 height = 0;
    // Column 0 gives the glyph height: the rows above its first red pixel.
    while (height < font.height && font.Pixel(0, height) != red)
        ++height;
    if (height == 0 || height == font.height) {
        reason = "no glyph height in column 0";
        return {};
    }
    u32 x = 0, top = 0, inLine = 0;
    for (u32 i = 0; i < 94;) {
        if (top >= font.height) {
            reason = "runs out of rows at glyph " + std::to_string(i);
            return {};
        }
        u32 s = x;
        while (s < font.width && font.Pixel(s, top) != red)
            ++s;
        // A glyph counts if it is at least one column wide and closed by red.
        if (s < font.width && s > x) {
            glyphs.push_back({x, top, s - x, height});
            ++inLine;
            x = s + 1;
            ++i;
            continue;
        }
        // A line may end only after a multiple of 16 glyphs. The last 14 of the 94 need no full
        // line, since the loop stops by count.
        if (i == 0 || inLine % 16 != 0) {
            reason = "malformed at glyph " + std::to_string(i);
            return {};
        }
        // One separator row lies between lines: height 15 puts them at rows 0, 16 and 32. The
        // glyph number i stays as it is.
        top += height + 1;
        x = 0;
        inLine = 0;
    }
    return glyphs;
}
