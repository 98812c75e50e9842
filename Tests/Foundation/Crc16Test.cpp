/*
 * Holds Crc16 to CRC-16/MODBUS with the two result bytes exchanged, first by known values and
 * empty input, then against a bit-by-bit reference for lengths 1 to 256.
 */
#include "Foundation/Crc16.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct CrcCase {
    const char* text;
    u16 expected;
};

TEST(Crc16Test, CheckValuesAreModbusWithBytesSwapped)
{
    const CrcCase cases[] = {
        {"123456789", 0x374B},
        {"abc", 0x4957},
        {"", 0xFFFF},
    };
    for (const CrcCase& c : cases) {
        const auto* data = reinterpret_cast<const u8*>(c.text);
        EXPECT_EQ(Crc16(data, u16(std::strlen(c.text))), c.expected) << '"' << c.text << '"';
    }
}

TEST(Crc16Test, ZeroLengthReadsNothing)
{
    EXPECT_EQ(Crc16(nullptr, 0), 0xFFFF);
}

// Matches a plain bitwise CRC-16/MODBUS, byte-swapped, over every byte value.
TEST(Crc16Test, TablesAgreeWithTheBitwiseForm)
{
    u8 data[256];
    // 37 is odd, so the 256 results differ modulo 256 and each byte value occurs once.
    for (int i = 0; i < 256; ++i)
        data[i] = u8(i * 37 + 11);
    for (u16 length = 1; length <= 256; ++length) {
        u16 crc = 0xFFFF;
        for (u16 n = 0; n < length; ++n) {
            crc ^= data[n];
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? u16((crc >> 1) ^ 0xA001) : u16(crc >> 1);
        }
        // Exchanges the bytes of the reference: 0x4B37 for "123456789" becomes 0x374B.
        ASSERT_EQ(Crc16(data, length), u16(crc << 8 | crc >> 8)) << length;
    }
}

} // namespace
