#pragma once
// CRC-16/MODBUS with its two bytes swapped (high byte = the CRC's low byte):
// the keys of the parameter tables and the texture cache. Names only, so the
// length is 16-bit.
#include "Foundation/Types.h"

u16 Crc16(const u8* data, u16 length);
