#include "Foundation/PngLoader.h"

#include "Foundation/File.h"
#include "Foundation/Log.h"

#include <csetjmp>
#include <png.h>
#include <vector>

namespace {

constexpr u32 MAX_SIDE = 65535;

void PngReadData(png_structp png, png_bytep buffer, png_size_t length)
{
    CFile* file = static_cast<CFile*>(png_get_io_ptr(png));
    if (length > 0xFFFFFFFFu || file->Read(buffer, u32(length)) != length)
        png_error(png, "PngLoad : the file ends before the picture does.");
}

// libpng must not be left by an exception: back to the reader's error return,
// which cleans up and raises the error.
void PngErrorHandler(png_structp png, png_const_charp message)
{
    Log("%s", message);
    png_longjmp(png, 1);
}

void PngWarningHandler(png_structp png, png_const_charp message)
{
    Log("%s", message);
}

// The read and info structures of one reading.
class PngReader {
public:
                    ~PngReader() { Destroy(); }
    void            Destroy()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        png = nullptr;
        info = nullptr;
    }

    png_structp     png = nullptr;
    png_infop       info = nullptr;
};

// The functions that arm libpng's error return keep only plain locals:
// libpng leaves them through longjmp.
bool ReadHeader(PngReader& reader, CFile* file, u32* width, u32* height)
{
    if (setjmp(png_jmpbuf(reader.png)))
        return false;
    png_set_read_fn(reader.png, file, PngReadData);
    png_read_info(reader.png, reader.info);
    *width = png_get_image_width(reader.png, reader.info);
    *height = png_get_image_height(reader.png, reader.info);
    return true;
}

// Every colour type and depth becomes 8-bit R, G, B; transparency comes from
// separate alpha-map pictures, so alpha is dropped.
bool ReadRows(PngReader& reader, u32 width, u32 height, u8* pixels, std::vector<png_bytep>& rows)
{
    png_structp png = reader.png;
    png_infop info = reader.info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    const int colour = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (depth == 16)
        png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t stride = size_t(width) * 3;
    if (png_get_rowbytes(png, info) != stride || png_get_channels(png, info) != 3 || png_get_bit_depth(png, info) != 8)
        return false;
    for (u32 y = 0; y < height; ++y)
        rows[y] = pixels + size_t(y) * stride;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

// The error's text names no file: the log line before it does.
[[noreturn]] void FailReading(PngReader& reader, CFile& input, const char* name)
{
    reader.Destroy();
    input.Close();
    Log("PngLoad : Error while reading [%s].", name);
    Error("PngLoad : Error while reading PNG.");
}

// The opening steps both calls share; on return the header has been read.
void OpenPng(const char* name, CFile& input, PngReader& reader, u32* width, u32* height)
{
    if (!input.Open(name))
        Error("PngLoad : Cannot open File [%s].", name ? name : "");
    if (!IsPngFile(&input))
        Error("PngLoad : File [%s] is not a valid PNG file.", name);
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorHandler, PngWarningHandler);
    if (!reader.png)
        Error("PngLoad : Invalid PNGLibrary Version.");
    reader.info = png_create_info_struct(reader.png);
    if (!reader.info)
        Error("PngLoad : Error while reading PNG.");
    if (!ReadHeader(reader, &input, width, height))
        FailReading(reader, input, name);
    // The sizes travel as 16-bit values.
    if (*width > MAX_SIDE || *height > MAX_SIDE) {
        reader.Destroy();
        input.Close();
        Error("PngLoad : File [%s] is larger than %u pixels a side.", name, MAX_SIDE);
    }
}

}  // namespace

CPngLoader::~CPngLoader() = default;

bool CPngLoader::PngLoad(const char* file, u32* width, u32* height)
{
    CFile input;
    PngReader reader;
    OpenPng(file, input, reader, width, height);
    return true;
}

void CPngLoader::PngLoad(const char* file, u8* pixels)
{
    CFile input;
    PngReader reader;
    u32 width = 0, height = 0;
    OpenPng(file, input, reader, &width, &height);
    std::vector<png_bytep> rows(height);
    if (!ReadRows(reader, width, height, pixels, rows))
        FailReading(reader, input, file);
}

bool IsPngFile(CFile* file)
{
    png_byte signature[4] = {};
    const u32 read = file->Read(signature, sizeof(signature));
    file->Seek(0, 0);
    return read == sizeof(signature) && png_sig_cmp(signature, 0, sizeof(signature)) == 0;
}
