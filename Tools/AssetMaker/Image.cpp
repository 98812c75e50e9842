/*
 * Holds the arithmetic of the float picture buffers and writes them out as files. Masks carry
 * coverage, Paint mixes a colour into an image by that coverage, and values stay float until
 * ToBytes passes each channel through ToByte. The picture writers open the target, pack the image
 * into bytes, encode them with libpng or libjpeg, and let Finish turn a failure into an exception.
 * An owning file handle closes the file on normal return and on a throw alike.
 */
#include "AssetMaker/Image.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

// t is not clamped: 0 gives a, 1 gives b, and a value outside that range extrapolates past them.
Rgb Mix(const Rgb& a, const Rgb& b, f32 t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(const Rgb& c, f32 k)
{
    return {c.r * k, c.g * k, c.b * k};
}

Rgb HexColor(const std::string& text)
{
    unsigned value = 0;
    if (text.size() != 6 || std::sscanf(text.c_str(), "%6x", &value) != 1)
        throw std::runtime_error("colour [" + text + "] is not RRGGBB");
    // "FF8000" splits into 255, 128 and 0, which gives r = 1, g = about 0.502 and b = 0.
    return {f32((value >> 16) & 0xFF) / 255.0f, f32((value >> 8) & 0xFF) / 255.0f, f32(value & 0xFF) / 255.0f};
}

CMask::CMask(u32 width, u32 height) : width(width), height(height), values(size_t(width) * height, 0.0f) {}

void CMask::Blend(u32 x, u32 y, f32 coverage)
{
    // Coordinates are unsigned, so a negative one cast by a caller wraps to a huge value and is
    // dropped by the same test. Taking the maximum means overlapping strokes do not add up and
    // their order does not matter.
    if (x < width && y < height)
        At(x, y) = std::max(At(x, y), coverage);
}

void CMask::Blur(u32 radius)
{
    if (radius == 0)
        return;
    // Each line is copied here before it is overwritten; otherwise the window would read values
    // that are already blurred.
    std::vector<f32> line;
    // One routine serves both directions: stride steps along a line and lineStride steps to the
    // next line. Rows use strides 1 and width, columns use width and 1.
    auto boxPass = [&](u32 count, u32 stride, u32 lines, u32 lineStride) {
        line.resize(count);
        const f32 norm = 1.0f / f32(2 * radius + 1);
        for (u32 l = 0; l < lines; ++l) {
            f32* base = values.data() + size_t(l) * lineStride;
            for (u32 i = 0; i < count; ++i)
                line[i] = base[size_t(i) * stride];
            for (u32 i = 0; i < count; ++i) {
                f32 sum = 0;
                for (i32 k = -i32(radius); k <= i32(radius); ++k) {
                    const i32 j = i32(i) + k;
                    // Samples beyond the edge count as zero while the divisor stays 2 * radius +
                    // 1, so coverage fades at the border. With radius 1, a row of ones gets 2/3 as
                    // its first value.
                    if (j >= 0 && j < i32(count))
                        sum += line[size_t(j)];
                }
                base[size_t(i) * stride] = sum * norm;
            }
        }
    };
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(width, 1, height, width);
        boxPass(height, width, width, 1);
    }
}

CImage::CImage(u32 width, u32 height, Rgb fill) : width(width), height(height), pixels(size_t(width) * height, fill) {}

void CImage::Paint(const CMask& mask, i32 left, i32 top, const Rgb& color)
{
    for (u32 y = 0; y < mask.Height(); ++y)
        for (u32 x = 0; x < mask.Width(); ++x) {
            // Positions are signed so a mask may hang over any edge of the image; the pixels
            // outside are skipped one by one.
            const i32 px = left + i32(x), py = top + i32(y);
            if (px < 0 || py < 0 || px >= i32(width) || py >= i32(height))
                continue;
            Rgb& target = At(u32(px), u32(py));
            target = Mix(target, color, mask.At(x, y));
        }
}

// Rows follow each other from the top without padding, which is what the encoders count on when
// they step by width * 3.
std::vector<u8> CImage::ToBytes() const
{
    std::vector<u8> bytes;
    bytes.reserve(pixels.size() * 3);
    for (const Rgb& p : pixels) {
        bytes.push_back(ToByte(p.r));
        bytes.push_back(ToByte(p.g));
        bytes.push_back(ToByte(p.b));
    }
    return bytes;
}

CImage CImage::FromMask(const CMask& mask)
{
    CImage image(mask.Width(), mask.Height());
    for (u32 y = 0; y < mask.Height(); ++y)
        for (u32 x = 0; x < mask.Width(); ++x) {
            const f32 v = mask.At(x, y);
            image.At(x, y) = {v, v, v};
        }
    return image;
}

u8 ToByte(f32 value)
{
    // Written as a negated comparison so that NaN also ends up as 0.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    // Rounds to the nearest step: 0.5 becomes 127.5 and then 128. The tests above keep the result
    // within a byte.
    return u8(std::lround(value * 255.0f));
}

namespace {

struct FileCloser {
    // unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenForWriting(const std::string& path)
{
    // Binary mode keeps line-end translation out of the encoded data; an existing file is emptied
    // at this point.
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file)
        throw std::runtime_error("cannot write [" + path + "]");
    return file;
}

// The C libraries report errors by longjmp, so the encoding runs in plain
// functions without C++ objects and hands back an error text.
void PngWarning(png_structp, png_const_charp) {}

bool EncodePng(std::FILE* file, u32 width, u32 height, const u8* bytes)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, PngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // Any later libpng error jumps back here with a non-zero result, so this one branch cleans up
    // for the whole encoding. info is set before setjmp and not changed after it, so its value is
    // still reliable after the jump.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    // Fixed settings and no time chunk: the same picture gives the same bytes.
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (u32 y = 0; y < height; ++y)
        png_write_row(png, bytes + size_t(y) * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// base has to stay the first member: libjpeg hands back a pointer to it, and JpegError casts that
// pointer to the whole struct to reach the jump buffer.
struct JpegErrorManager {
    jpeg_error_mgr base;
    jmp_buf        escape;
};

// Replaces libjpeg's default handler, which would end the whole process. It must not return to the
// library.
void JpegError(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->escape, 1);
}

bool EncodeJpeg(std::FILE* file, u32 width, u32 height, const u8* bytes, int quality)
{
    jpeg_compress_struct cinfo;
    JpegErrorManager jerr;
    cinfo.err = jpeg_std_error(&jerr.base);
    jerr.base.error_exit = JpegError;
    // Armed before the first libjpeg call that can fail, since JpegError needs a filled jump
    // buffer.
    if (setjmp(jerr.escape)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so they come after it, and they would
    // overwrite the quality, transform and coding choices if called later.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_ISLOW;      // the exact integer transform on every machine
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, so the loop needs no counter of its own.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<u8*>(bytes + size_t(cinfo.next_scanline) * width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// The flush brings out write errors, such as a full disk, that would otherwise show only at
// fclose, whose result the closer ignores.
void Finish(std::FILE* file, bool encoded, const std::string& path)
{
    if (!encoded || std::fflush(file) != 0 || std::ferror(file))
        throw std::runtime_error("cannot write [" + path + "]");
}

}   // namespace

void WritePng(const std::string& path, const CImage& image)
{
    FilePtr file = OpenForWriting(path);
    const std::vector<u8> bytes = image.ToBytes();
    Finish(file.get(), EncodePng(file.get(), image.Width(), image.Height(), bytes.data()), path);
}

void WriteJpeg(const std::string& path, const CImage& image, int quality)
{
    FilePtr file = OpenForWriting(path);
    const std::vector<u8> bytes = image.ToBytes();
    Finish(file.get(), EncodeJpeg(file.get(), image.Width(), image.Height(), bytes.data(), quality), path);
}

void WritePicture(const std::string& path, const CImage& image)
{
    // Without a dot, npos + 1 wraps to 0 and the whole path is taken as the extension. An unknown
    // extension throws before any file is opened.
    std::string ext = path.substr(path.find_last_of('.') + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == "png")
        WritePng(path, image);
    else if (ext == "jpg")
        WriteJpeg(path, image, 90);
    else
        throw std::runtime_error("[" + path + "] is neither .png nor .jpg");
}

void WriteFile(const std::string& path, const std::vector<u8>& bytes)
{
    FilePtr file = OpenForWriting(path);
    // An empty vector writes zero bytes, which equals its size, so it gives an empty file and no
    // error.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() || std::fflush(file.get()) != 0)
        throw std::runtime_error("cannot write [" + path + "]");
}

bool IsPowerOfTwo(u32 value)
{
    // value - 1 flips the lowest set bit and all below it: 8 & 7 is 0, but 12 & 11 leaves 8. Zero
    // would pass that test, so it is excluded first.
    return value != 0 && (value & (value - 1)) == 0;
}
