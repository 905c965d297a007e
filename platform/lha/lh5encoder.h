#pragma once
// The -lh5- compressor: LZ77 over an 8 KiB window (match lengths 3–256) with each block's
// literal/length and position codes in static Huffman tables of at most 16 bits.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace lumera::lha {

// Compresses size > 0 bytes. Gives up and returns false as soon as the packed stream would not
// be smaller than the input: such a member is stored (-lh0-) instead.
bool packLh5(const uint8_t* data, size_t size, std::vector<uint8_t>* out);

// The same stream for an input too large to hold: read fills up to n bytes and returns how many
// (0 at the end, negative on failure); write takes the packed stream piece by piece. Memory
// stays a few megabytes whatever the size. At most size bytes are read; an input that ends
// early is packed as far as it went (consumed says how far).
using Lh5Input = std::function<long(uint8_t* buf, size_t n)>;
using Lh5Output = std::function<bool(const uint8_t* data, size_t n)>;
enum class Lh5StreamResult { Packed, NotSmaller, ReadFailed, WriteFailed };
struct Lh5StreamInfo {
  uint64_t consumed = 0;    // input bytes read
  uint16_t crc = 0;         // CRC-16 of them
  uint64_t packedSize = 0;  // bytes given to write (when Packed)
};
Lh5StreamResult packLh5Stream(uint64_t size, Lh5Input read, Lh5Output write, Lh5StreamInfo* info);

}  // namespace lumera::lha
