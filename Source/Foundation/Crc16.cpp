#include "Foundation/Crc16.h"

#include <array>

namespace {

// The two byte tables of the Modbus byte-wise method, derived from the
// reflected polynomial 0xA001: the "high" table holds each entry's low byte.
struct Tables {
    std::array<u8, 256> hi{}, lo{};
};

constexpr Tables MakeTables()
{
    Tables t;
    for (u32 i = 0; i < 256; ++i) {
        u32 crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        t.hi[i] = static_cast<u8>(crc & 0xFF);
        t.lo[i] = static_cast<u8>(crc >> 8);
    }
    return t;
}

constexpr Tables TABLES = MakeTables();

static_assert(TABLES.hi[0] == 0x00 && TABLES.hi[1] == 0xC1 && TABLES.hi[2] == 0x81 && TABLES.hi[3] == 0x40 &&
              TABLES.hi[4] == 0x01 && TABLES.hi[5] == 0xC0 && TABLES.hi[6] == 0x80 && TABLES.hi[7] == 0x41);
static_assert(TABLES.lo[0] == 0x00 && TABLES.lo[1] == 0xC0 && TABLES.lo[2] == 0xC1 && TABLES.lo[3] == 0x01 &&
              TABLES.lo[4] == 0xC3 && TABLES.lo[5] == 0x03 && TABLES.lo[6] == 0x02 && TABLES.lo[7] == 0xC2);

} // namespace

u16 Crc16(const u8* data, u16 length)
{
    u8 hi = 0xFF;
    u8 lo = 0xFF;
    for (u16 n = 0; n < length; ++n) {
        const u8 i = data[n] ^ hi;
        hi = TABLES.hi[i] ^ lo;
        lo = TABLES.lo[i];
    }
    return static_cast<u16>(hi << 8 | lo);
}
