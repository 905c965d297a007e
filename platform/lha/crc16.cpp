#include "platform/lha/crc16.h"

#include <array>

namespace lumera::lha {

namespace {

// Four tables let the loop fold four bytes per step; archive members reach many megabytes and
// the CRC is computed on every one of them, packing and extracting.
struct Tables {
  std::array<std::array<uint16_t, 256>, 4> t{};
  constexpr Tables() {
    for (unsigned i = 0; i < 256; ++i) {
      unsigned c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
      t[0][i] = static_cast<uint16_t>(c);
    }
    for (unsigned i = 0; i < 256; ++i)
      for (int k = 1; k < 4; ++k)
        t[k][i] = static_cast<uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
  }
};
constexpr Tables kTables;

}  // namespace

uint16_t crc16(uint16_t crc, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  const auto& t = kTables.t;
  unsigned c = crc;
  while (size >= 4) {
    c ^= unsigned(p[0]) | (unsigned(p[1]) << 8);
    c = t[3][c & 0xFF] ^ t[2][(c >> 8) & 0xFF] ^ t[1][p[2]] ^ t[0][p[3]];
    p += 4;
    size -= 4;
  }
  while (size--) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
  return static_cast<uint16_t>(c);
}

}  // namespace lumera::lha
