#pragma once
// The checked reader of the older single-block model format ("MDL"). Every
// value read must lie inside the file, and every count is checked against the
// bytes left before anything is sized from it; otherwise Error "File [%s] is
// truncated.".
//
// Layout, little-endian: "MDL", u8 1, u8 3, then u32 mesh, material,
// track-set counts, u32 animation length, u32 camera, light, dummy counts
// (33 bytes in all), then all cameras, lights, meshes, dummies, materials and
// track sets. Strings are a u8 length and the characters.
#include "Foundation/Math.h"
#include "Foundation/Types.h"

#include <string>

class CFile;

constexpr u32 MDL_HEADER_SIZE = 33;
constexpr u8  MDL_VERSION_FIRST = 1;       // the message prints second.first: 3.1
constexpr u8  MDL_VERSION_SECOND = 3;

class CMDLReader {
public:
    explicit        CMDLReader(CFile& file);

    void            Read(void* buffer, u32 size);
    u8              ReadU8();
    u32             ReadU32();
    f32             ReadF32();
    Vector3         ReadVector3();
    std::string     ReadString();
    // A count of records of at least recordSize bytes each that the rest of the file can hold.
    u32             ReadCount(u32 recordSize);
    u32             GetBytesLeft() const;
    [[noreturn]] void ReportTruncated() const;

private:
    CFile&          file;
};
