#pragma once
// One TrueType face at one pixel size, drawing text as coverage through FreeType.
#include "AssetMaker/Image.h"

#include <string>

struct FT_LibraryRec_;
struct FT_FaceRec_;

struct GlyphBox {
    i32 left = 0, top = 0;      // ink box relative to the pen on the baseline (top above it is negative)
    u32 width = 0, height = 0;
    i32 advance = 0;            // pixels
};

class CTypeFace {
public:
                CTypeFace(const std::string& path, u32 pixels);
                ~CTypeFace();
                CTypeFace(const CTypeFace&) = delete;
    CTypeFace&  operator=(const CTypeFace&) = delete;

    i32         Ascender() const;          // pixels above the baseline
    i32         Descender() const;         // pixels below it (positive)
    GlyphBox    Measure(char c);
    i32         TextWidth(const std::string& text);
    // Draws the glyph with its pen at (x, baseline); returns the advance.
    i32         DrawChar(CMask& mask, i32 x, i32 baseline, char c);
    i32         DrawText(CMask& mask, i32 x, i32 baseline, const std::string& text);
    void        DrawCentred(CMask& mask, i32 centreX, i32 baseline, const std::string& text);

private:
    void        Load(char c);

    FT_LibraryRec_* library = nullptr;
    FT_FaceRec_*    face = nullptr;
};

// Where the makers find their fonts: the folder given on the command line.
std::string FontPath(const std::string& folder, const std::string& file);
