#pragma once
// The 16-bit CRC that LHA archives keep for member data and level-2 headers
// (polynomial x^16 + x^15 + x^2 + 1, reflected, initial value 0).
#include <cstddef>
#include <cstdint>

namespace lumera::lha {

// Continues a CRC over more bytes; start with crc = 0.
uint16_t crc16(uint16_t crc, const void* data, size_t size);

}  // namespace lumera::lha
