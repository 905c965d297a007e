#pragma once
// The -lh5- compressor: LZ77 over an 8 KiB window (match lengths 3–256) with each block's
// literal/length and position codes in static Huffman tables of at most 16 bits.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumera::lha {

// Compresses size > 0 bytes. Gives up and returns false as soon as the packed stream would not
// be smaller than the input: such a member is stored (-lh0-) instead.
bool packLh5(const uint8_t* data, size_t size, std::vector<uint8_t>* out);

}  // namespace lumera::lha
