#include "platform/lha/lh5encoder.h"

#include "platform/lha/crc16.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace lumera::lha {

namespace {

constexpr int kDicBits = 13;
// Readers keep the last 2^13 bytes in a ring; staying one byte short of the full ring keeps
// every reader's copy loop on bytes it still holds.
constexpr uint32_t kMaxDist = (1u << kDicBits) - 1;
constexpr uint32_t kRingMask = (1u << kDicBits) - 1;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 256;
constexpr int kNC = 256 + kMaxMatch - kMinMatch + 1;  // literals and match lengths: 510
constexpr int kNP = kDicBits + 1;                      // position classes: 14
constexpr int kNT = 19;                                // code-length codes
constexpr int kCBit = 9, kPBit = 4, kTBit = 5;
constexpr int kMaxCodeLen = 16;
// A block's symbol count is a 16-bit field.
constexpr size_t kBlockSymbols = 65535;

inline int bitLength(uint32_t v) { return v ? 32 - __builtin_clz(v) : 0; }

// Writes bits most significant first into a chunk that goes to sink whenever it fills. Once
// the stream reaches limit bytes it is not smaller than the input and will be thrown away:
// from then on only the overflow flag is raised.
class BitWriter {
 public:
  using Sink = std::function<bool(const uint8_t*, size_t)>;
  static constexpr size_t kChunk = 256 * 1024;
  // chunk: kChunk bytes of the caller's.
  BitWriter(uint64_t limit, Sink sink, uint8_t* chunk) : limit_(limit), sink_(std::move(sink)), buf_(chunk) {}

  void put(uint32_t value, int bits) {
    acc_ = (acc_ << bits) | value;
    n_ += bits;
    if (n_ >= 32) {
      n_ -= 32;
      const auto w = static_cast<uint32_t>(acc_ >> n_);
      if (pos_ + 4 > kChunk && !drain()) return;
      buf_[pos_] = static_cast<uint8_t>(w >> 24);
      buf_[pos_ + 1] = static_cast<uint8_t>(w >> 16);
      buf_[pos_ + 2] = static_cast<uint8_t>(w >> 8);
      buf_[pos_ + 3] = static_cast<uint8_t>(w);
      pos_ += 4;
    }
  }

  // Pads the last byte with zero bits and hands the rest to the sink; returns the exact
  // stream length.
  uint64_t finish() {
    while (n_ > 0) {
      const int take = n_ >= 8 ? 8 : n_;
      const auto byte = static_cast<uint8_t>((acc_ >> (n_ - take)) << (8 - take));
      n_ -= take;
      if (pos_ >= kChunk && !drain()) break;
      buf_[pos_++] = byte;
    }
    drain();
    return sent_ + pos_;
  }

  uint64_t bytesSoFar() const { return sent_ + pos_ + static_cast<uint64_t>(n_ + 7) / 8; }
  bool overflow() const { return overflow_; }
  bool sinkFailed() const { return sinkFailed_; }

 private:
  bool drain() {
    if (overflow_) return false;
    if (sent_ + pos_ >= limit_) {
      overflow_ = true;
      return false;
    }
    if (pos_ > 0 && !sink_(buf_, pos_)) {
      sinkFailed_ = overflow_ = true;
      return false;
    }
    sent_ += pos_;
    pos_ = 0;
    return true;
  }

  uint64_t limit_;
  Sink sink_;
  uint8_t* buf_;
  size_t pos_ = 0;
  uint64_t sent_ = 0;
  uint64_t acc_ = 0;
  int n_ = 0;
  bool overflow_ = false;
  bool sinkFailed_ = false;
};

// Huffman code lengths (at most kMaxCodeLen) for the symbols with a nonzero frequency; the
// caller guarantees at least two of them.
void makeLengths(const uint32_t* freq, int n, uint8_t* len) {
  int sym[kNC];
  int m = 0;
  for (int i = 0; i < n; ++i) {
    len[i] = 0;
    if (freq[i]) sym[m++] = i;
  }
  std::sort(sym, sym + m, [&](int a, int b) {
    return freq[a] != freq[b] ? freq[a] < freq[b] : a < b;
  });

  // Two queues: sorted leaves and the internal nodes, which are made in ascending weight.
  uint64_t weight[2 * kNC];
  int parent[2 * kNC];
  for (int i = 0; i < m; ++i) weight[i] = freq[sym[i]];
  int leaf = 0, inner = m, next = m;
  auto take = [&]() {
    if (leaf < m && (inner >= next || weight[leaf] <= weight[inner])) return leaf++;
    return inner++;
  };
  while (next < 2 * m - 1) {
    const int a = take();
    const int b = take();
    weight[next] = weight[a] + weight[b];
    parent[a] = parent[b] = next;
    ++next;
  }
  int depth[2 * kNC];
  depth[2 * m - 2] = 0;
  int count[2 * kNC + 1] = {};
  int maxDepth = 0;
  for (int i = 2 * m - 3; i >= 0; --i) depth[i] = depth[parent[i]] + 1;
  for (int i = 0; i < m; ++i) {
    ++count[depth[i]];
    maxDepth = std::max(maxDepth, depth[i]);
  }

  // Too deep: lift pairs of the deepest leaves, each time pushing one shallower leaf a level
  // down, which keeps the code complete (Kraft sum exactly one).
  for (int i = maxDepth; i > kMaxCodeLen; --i) {
    while (count[i] > 0) {
      int j = i - 2;
      while (count[j] == 0) --j;
      count[i] -= 2;
      count[i - 1] += 1;
      count[j + 1] += 2;
      count[j] -= 1;
    }
  }

  // The rarest symbols get the longest codes.
  int k = 0;
  for (int l = kMaxCodeLen; l >= 1; --l)
    for (int c = 0; c < count[l]; ++c) len[sym[k++]] = static_cast<uint8_t>(l);
}

// Canonical codes: shorter codes first, within one length in symbol order.
void makeCodes(const uint8_t* len, int n, uint16_t* code) {
  int count[kMaxCodeLen + 1] = {};
  for (int i = 0; i < n; ++i) ++count[len[i]];
  count[0] = 0;
  uint32_t nextCode[kMaxCodeLen + 2];
  uint32_t c = 0;
  for (int l = 1; l <= kMaxCodeLen; ++l) {
    nextCode[l] = c;
    c = (c + count[l]) << 1;
  }
  for (int i = 0; i < n; ++i)
    if (len[i]) code[i] = static_cast<uint16_t>(nextCode[len[i]]++);
}

int usedSymbols(const uint32_t* freq, int n, int* single) {
  int used = 0;
  *single = 0;
  for (int i = 0; i < n; ++i)
    if (freq[i]) {
      ++used;
      *single = i;
    }
  return used;
}

// The literal/length code lengths travel as a sequence of code-length codes: 0 = one zero,
// 1 = 3–18 zeros (4 more bits), 2 = 20–531 zeros (9 more bits), k + 2 = length k.
template <typename Fn>
void forEachCLenCode(const uint8_t* clen, int n, Fn emit) {
  int i = 0;
  while (i < n) {
    const int k = clen[i++];
    if (k != 0) {
      emit(k + 2, 0, 0u);
      continue;
    }
    int run = 1;
    while (i < n && clen[i] == 0) {
      ++i;
      ++run;
    }
    if (run <= 2) {
      for (int r = 0; r < run; ++r) emit(0, 0, 0u);
    } else if (run <= 18) {
      emit(1, 4, uint32_t(run - 3));
    } else if (run == 19) {
      emit(0, 0, 0u);
      emit(1, 4, 15u);
    } else {
      emit(2, kCBit, uint32_t(run - 20));
    }
  }
}

// Code lengths of the code-length and position tables: 3 bits up to 6, longer ones as
// (length - 3) bits "1…10". After the third entry of the code-length table, 2 bits skip up
// to three zeros.
void writePtLen(BitWriter& bw, const uint8_t* len, int nn, int nbit, int special) {
  int n = nn;
  while (n > 0 && len[n - 1] == 0) --n;
  bw.put(uint32_t(n), nbit);
  int i = 0;
  while (i < n) {
    const int k = len[i++];
    if (k <= 6)
      bw.put(uint32_t(k), 3);
    else
      bw.put((1u << (k - 3)) - 2, k - 3);
    if (i == special) {
      int z = 0;
      while (z < 3 && i < n && len[i] == 0) {
        ++i;
        ++z;
      }
      bw.put(uint32_t(z), 2);
    }
  }
}

struct Token {
  uint16_t c;     // < 256 literal, else 256 + length - 3
  uint16_t dist;  // matches only
  uint8_t pc;     // position class of a match: bit length of dist - 1
};

void writeBlock(BitWriter& bw, const Token* tok, size_t count) {
  uint32_t cfreq[kNC] = {};
  uint32_t pfreq[kNP] = {};
  for (size_t i = 0; i < count; ++i) {
    ++cfreq[tok[i].c];
    if (tok[i].c >= 256) ++pfreq[tok[i].pc];
  }
  bw.put(uint32_t(count), 16);

  uint8_t clen[kNC] = {};
  uint16_t ccode[kNC] = {};
  int single = 0;
  if (usedSymbols(cfreq, kNC, &single) >= 2) {
    makeLengths(cfreq, kNC, clen);
    makeCodes(clen, kNC, ccode);
    int cn = kNC;
    while (cn > 0 && clen[cn - 1] == 0) --cn;

    uint32_t tfreq[kNT] = {};
    forEachCLenCode(clen, cn, [&](int t, int, uint32_t) { ++tfreq[t]; });
    uint8_t tlen[kNT] = {};
    uint16_t tcode[kNT] = {};
    int singleT = 0;
    if (usedSymbols(tfreq, kNT, &singleT) >= 2) {
      makeLengths(tfreq, kNT, tlen);
      makeCodes(tlen, kNT, tcode);
      writePtLen(bw, tlen, kNT, kTBit, 3);
    } else {
      // One code-length code only: it takes no bits at all.
      bw.put(0, kTBit);
      bw.put(uint32_t(singleT), kTBit);
    }
    bw.put(uint32_t(cn), kCBit);
    forEachCLenCode(clen, cn, [&](int t, int extraBits, uint32_t extra) {
      bw.put(tcode[t], tlen[t]);
      if (extraBits) bw.put(extra, extraBits);
    });
  } else {
    // A block of one repeated symbol: its code takes no bits.
    bw.put(0, kTBit);
    bw.put(0, kTBit);
    bw.put(0, kCBit);
    bw.put(uint32_t(single), kCBit);
  }

  uint8_t plen[kNP] = {};
  uint16_t pcode[kNP] = {};
  if (usedSymbols(pfreq, kNP, &single) >= 2) {
    makeLengths(pfreq, kNP, plen);
    makeCodes(plen, kNP, pcode);
    writePtLen(bw, plen, kNP, kPBit, -1);
  } else {
    bw.put(0, kPBit);
    bw.put(uint32_t(single), kPBit);
  }

  for (size_t i = 0; i < count; ++i) {
    const Token t = tok[i];
    bw.put(ccode[t.c], clen[t.c]);
    if (t.c >= 256) {
      const uint32_t p = t.dist - 1u;
      const int pc = t.pc;
      // The class's code and the offset's low bits in one go (at most 16 + 12 bits).
      const int extra = pc > 1 ? pc - 1 : 0;
      bw.put((uint32_t(pcode[pc]) << extra) | (p & ((1u << extra) - 1)), plen[pc] + extra);
    }
  }
}

// Greedy parsing with one step of lazy evaluation, decided by estimated bits: a match is worth
// the bits it saves over sending its bytes as literals, priced with the statistics of the
// tokens chosen so far. At each position the match one byte later is looked at too, and taken
// instead (after a literal) when it saves more. Candidates come from hash chains over
// three-byte prefixes.
class Parser {
 public:
  // The whole input in memory.
  // head: the hash heads' memory, kept by the caller from one input to the next.
  Parser(const uint8_t* in, size_t n, std::vector<uint32_t>& head) : in_(in), n_(static_cast<uint32_t>(n)), head_(head) {
    hashBits_ = std::clamp(bitLength(n_) - 1, 10, 15);
    head_.assign(size_t(1) << hashBits_, 0);
    seedCosts();
  }
  // The input pulled through read, at most size bytes, into a window that slides along it:
  // memory stays the same whatever the size.
  Parser(Lh5Input read, uint64_t size, std::vector<uint32_t>& head)
      : read_(std::move(read)), left_(size), buf_(new uint8_t[kWindow]), head_(head) {
    in_ = buf_.get();
    n_ = 0;
    hashBits_ = std::clamp(bitLength(uint32_t(std::min<uint64_t>(size, 1u << 30))) - 1, 10, 15);
    head_.assign(size_t(1) << hashBits_, 0);
    seedCosts();
    refill();
  }

  bool done() const { return p_ >= n_ && left_ == 0; }
  bool readFailed() const { return readFailed_; }
  uint64_t consumed() const { return consumed_; }
  uint16_t crc() const { return crc_; }

  // Appends up to count tokens to out.
  void next(std::vector<Token>* out, size_t count) {
    if (!started_) {
      cur_ = findAt(0, kMaxChain);
      started_ = true;
    }
    for (; count > 0 && p_ < n_; --count) {
      ahead();
      if (cur_.len >= kMinMatch && cur_.len < kLazyLimit && p_ + 1 < n_) {
        const Match later = findAt(p_ + 1, cur_.len >= kGoodLen ? kMaxChain / 4 : kMaxChain);
        if (later.len >= kMinMatch &&
            saving(later) + avgLit_ - litCost_[in_[p_]] > saving(cur_)) {
          emit(out, Token{in_[p_], 0, 0});
          ++p_;
          cur_ = later;
          continue;
        }
      }
      if (cur_.len < kMinMatch) {
        emit(out, Token{in_[p_], 0, 0});
        ++p_;
      } else {
        emit(out, Token{static_cast<uint16_t>(256 + cur_.len - kMinMatch),
                        static_cast<uint16_t>(cur_.dist),
                        static_cast<uint8_t>(bitLength(cur_.dist - 1u))});
        p_ += cur_.len;
      }
      ahead();
      if (p_ < n_) cur_ = findAt(p_, kMaxChain);
    }
  }

 private:
  struct Match {
    uint32_t len = 0;
    uint32_t dist = 0;
  };

  static constexpr int kMaxChain = 128;
  // Past this length a match is long enough that the next position gets a shorter search,
  static constexpr uint32_t kGoodLen = 8;
  // and past this one it is taken without looking one byte further.
  static constexpr uint32_t kLazyLimit = 32;
  // Prices follow the data: recomputed after this many tokens.
  static constexpr int kCostPeriod = 8192;

  // Window of a streamed input: a multiple of the ring, so that positions keep their ring
  // slots when the window slides.
  static constexpr uint32_t kWindow = 1u << 22;
  static constexpr uint32_t kKeep = 2u << kDicBits;

  // Keeps a whole longest match ahead of the position while input is left.
  void ahead() {
    if (left_ > 0 && n_ - p_ < kMaxMatch + 8) refill();
  }

  // Slides the window (keeping the dictionary behind the position) and reads on.
  void refill() {
    const uint32_t floor = std::min(p_, inserted_);
    const uint32_t shift = floor > kKeep ? (floor - kKeep) & ~kRingMask : 0;
    if (shift > 0) {
      std::memmove(buf_.get(), buf_.get() + shift, n_ - shift);
      n_ -= shift;
      p_ -= shift;
      inserted_ -= shift;
      for (uint32_t& h : head_) h = h > shift ? h - shift : 0;
    }
    while (left_ > 0 && n_ < kWindow) {
      const long got = read_(buf_.get() + n_, size_t(std::min<uint64_t>(left_, kWindow - n_)));
      if (got <= 0) {
        // A file that shrank while being read is packed as far as it was read.
        readFailed_ = got < 0;
        left_ = 0;
        break;
      }
      crc_ = crc16(crc_, buf_.get() + n_, size_t(got));
      n_ += uint32_t(got);
      left_ -= uint64_t(got);
      consumed_ += uint64_t(got);
    }
  }

  uint32_t hash(uint32_t p) const {
    const uint32_t v = uint32_t(in_[p]) | (uint32_t(in_[p + 1]) << 8) | (uint32_t(in_[p + 2]) << 16);
    return (v * 2654435761u) >> (32 - hashBits_);
  }

  // Links every position up to and including p into the chains.
  void insertUpTo(uint32_t p) {
    if (n_ < kMinMatch) return;
    const uint32_t last = std::min(p, n_ - kMinMatch);
    for (; inserted_ <= last; ++inserted_) {
      const uint32_t h = hash(inserted_);
      const uint32_t old = head_[h];
      head_[h] = inserted_ + 1;
      const uint32_t delta = old ? inserted_ + 1 - old : 0;
      prev_[inserted_ & kRingMask] = static_cast<uint16_t>(delta <= kMaxDist ? delta : 0);
    }
  }

  uint32_t matchLength(uint32_t a, uint32_t b, uint32_t maxLen) const {
    uint32_t len = 0;
    while (len + 8 <= maxLen) {
      uint64_t x, y;
      std::memcpy(&x, in_ + a + len, 8);
      std::memcpy(&y, in_ + b + len, 8);
      if (x != y) return len + static_cast<uint32_t>(__builtin_ctzll(x ^ y) >> 3);
      len += 8;
    }
    while (len < maxLen && in_[a + len] == in_[b + len]) ++len;
    return len;
  }

  float saving(const Match& m) const {
    return float(m.len) * avgLit_ - lenCost_[m.len] - distCost_[bitLength(m.dist - 1u)];
  }

  // Of the matches at p that are longer than every nearer one, the one that saves most.
  Match findAt(uint32_t p, int chain) {
    insertUpTo(p);
    Match best;
    const uint32_t maxLen = std::min<uint32_t>(kMaxMatch, n_ - p);
    if (maxLen < kMinMatch) return best;
    uint32_t longest = kMinMatch - 1;
    float bestSaving = 0;
    uint32_t d = prev_[p & kRingMask];
    uint32_t dist = d;
    while (d != 0 && dist <= kMaxDist && chain-- > 0) {
      const uint32_t cand = p - dist;
      if (in_[cand + longest] == in_[p + longest] && in_[cand] == in_[p]) {
        const uint32_t len = matchLength(cand, p, maxLen);
        if (len > longest) {
          longest = len;
          const Match m{len, dist};
          const float s = saving(m);
          if (s > bestSaving) {
            best = m;
            bestSaving = s;
          }
          if (len == maxLen) break;
        }
      }
      d = prev_[cand & kRingMask];
      dist += d;
    }
    return best;
  }

  void emit(std::vector<Token>* out, const Token& t) {
    out->push_back(t);
    ++cfreq_[t.c];
    if (t.c >= 256) ++pfreq_[t.pc];
    if (++sinceCosts_ == kCostPeriod) updateCosts();
  }

  // Before any statistics: flat prices, a literal at eight bits.
  void seedCosts() {
    for (float& c : litCost_) c = 8.0f;
    for (int l = kMinMatch; l <= kMaxMatch; ++l) lenCost_[l] = float(3 + bitLength(uint32_t(l)));
    for (int c = 0; c < kNP; ++c) distCost_[c] = float(3 + (c > 1 ? c - 1 : 0));
    avgLit_ = 8.0f;
  }

  // Prices from the symbol counts so far, older ones weighing half as much at each update.
  void updateCosts() {
    sinceCosts_ = 0;
    uint64_t total = 0, literals = 0;
    for (int c = 0; c < kNC; ++c) total += cfreq_[c];
    double literalBits = 0;
    for (int c = 0; c < kNC; ++c) {
      const float bits = float(std::log2(double(total + kNC) / double(cfreq_[c] + 1)));
      if (c < 256) {
        litCost_[c] = bits;
        literals += cfreq_[c];
        literalBits += double(cfreq_[c]) * bits;
      } else {
        lenCost_[c - 256 + kMinMatch] = bits;
      }
    }
    if (literals) avgLit_ = float(literalBits / double(literals));
    uint64_t ptotal = 0;
    for (uint32_t f : pfreq_) ptotal += f;
    for (int c = 0; c < kNP; ++c)
      distCost_[c] = float(std::log2(double(ptotal + kNP) / double(pfreq_[c] + 1))) +
                     float(c > 1 ? c - 1 : 0);
    for (uint32_t& f : cfreq_) f >>= 1;
    for (uint32_t& f : pfreq_) f >>= 1;
  }

  const uint8_t* in_;
  uint32_t n_;
  Lh5Input read_;
  uint64_t left_ = 0;
  uint64_t consumed_ = 0;
  uint16_t crc_ = 0;
  bool readFailed_ = false;
  std::unique_ptr<uint8_t[]> buf_;
  uint32_t p_ = 0;
  bool started_ = false;
  Match cur_;
  int hashBits_;
  std::vector<uint32_t>& head_;         // position + 1 of the newest entry, 0 = empty
  uint16_t prev_[1u << kDicBits] = {};  // distance to the previous entry, 0 = end of chain
  uint32_t inserted_ = 0;
  float litCost_[256];
  float lenCost_[kMaxMatch + 1];
  float distCost_[kNP];
  float avgLit_ = 8;
  uint32_t cfreq_[kNC] = {};
  uint32_t pfreq_[kNP] = {};
  int sinceCosts_ = 0;
};

// Chooses block boundaries. Each block carries its own code tables, so where the statistics
// change (a picture's rows, a table file's pages of text after pages of numbers) a new block
// pays for its tables. Tokens are counted in atoms; a segment is split top-down wherever the
// estimated size of the two parts, tables included, is below that of the whole.
class BlockPlanner {
 public:
  static constexpr size_t kAtom = 512;
  // Tokens planned at a time; a block never holds more, so its 16-bit symbol count holds.
  static constexpr size_t kSegmentTokens = 63 * kAtom;
  static_assert(kSegmentTokens <= kBlockSymbols);

  explicit BlockPlanner(std::vector<uint32_t>& prefix) : prefix_(prefix) {
    static const std::vector<float> table = [] {
      std::vector<float> t(kBlockSymbols + 1);
      for (uint32_t f = 1; f < t.size(); ++f) t[f] = float(f * std::log2(double(f)));
      return t;
    }();
    flog_ = table.data();
  }

  template <typename Write>
  void plan(const Token* tok, size_t count, Write write) {
    const size_t atoms = (count + kAtom - 1) / kAtom;
    prefix_.assign((atoms + 1) * kSyms, 0);
    for (size_t a = 0; a < atoms; ++a) {
      uint32_t* h = &prefix_[(a + 1) * kSyms];
      std::memcpy(h, &prefix_[a * kSyms], kSyms * sizeof(uint32_t));
      const size_t end = std::min(count, (a + 1) * kAtom);
      for (size_t i = a * kAtom; i < end; ++i) {
        ++h[tok[i].c];
        if (tok[i].c >= 256) ++h[kNC + tok[i].pc];
      }
    }
    split(0, atoms, tok, count, write);
  }

 private:
  static constexpr size_t kSyms = kNC + kNP;
  // Split points tried per range; finer search gains next to nothing.
  static constexpr size_t kTries = 8;

  // Estimated bits of the tokens of atoms [lo, hi) as one block: entropy of both alphabets
  // plus a rough price for the code tables.
  float cost(size_t lo, size_t hi) const {
    const uint32_t* a = &prefix_[lo * kSyms];
    const uint32_t* b = &prefix_[hi * kSyms];
    uint32_t nc = 0, np = 0, usedC = 0, usedP = 0;
    float sc = 0, sp = 0;
    for (int i = 0; i < kNC; ++i) {
      const uint32_t f = b[i] - a[i];
      if (f) {
        nc += f;
        ++usedC;
        sc += flog_[f];
      }
    }
    for (size_t i = kNC; i < kSyms; ++i) {
      const uint32_t f = b[i] - a[i];
      if (f) {
        np += f;
        ++usedP;
        sp += flog_[f];
      }
    }
    return flog_[nc] - sc + flog_[np] - sp + 5.0f * float(usedC) + 3.0f * float(usedP) + 60.0f;
  }

  template <typename Write>
  void split(size_t lo, size_t hi, const Token* tok, size_t count, Write& write) {
    float best = cost(lo, hi);
    size_t at = 0;
    const size_t step = std::max<size_t>(1, (hi - lo) / kTries);
    for (size_t m = lo + step; m < hi; m += step) {
      const float c = cost(lo, m) + cost(m, hi);
      if (c < best) {
        best = c;
        at = m;
      }
    }
    if (at == 0) {
      const size_t first = lo * kAtom;
      write(tok + first, std::min(count, hi * kAtom) - first);
      return;
    }
    split(lo, at, tok, count, write);
    split(at, hi, tok, count, write);
  }

  const float* flog_;
  std::vector<uint32_t>& prefix_;
};

}  // namespace

namespace {

// Working memory a thread keeps from one member to the next. A backup packs hundreds of small
// members; taking these buffers fresh for each cost more in page faults than compressing them.
struct Workspace {
  std::unique_ptr<uint8_t[]> chunk{new uint8_t[BitWriter::kChunk]};
  std::vector<uint32_t> head;
  std::vector<uint32_t> prefix;
  std::vector<Token> tokens;
  bool busy = false;
};

// The calling thread's workspace, or one of its own should a sink ever pack from within a pack.
class WorkspaceLease {
 public:
  WorkspaceLease() {
    thread_local Workspace mine;
    if (mine.busy) {
      own_ = std::make_unique<Workspace>();
      ws_ = own_.get();
    } else {
      ws_ = &mine;
    }
    ws_->busy = true;
  }
  ~WorkspaceLease() { ws_->busy = false; }
  WorkspaceLease(const WorkspaceLease&) = delete;
  WorkspaceLease& operator=(const WorkspaceLease&) = delete;
  Workspace* operator->() const { return ws_; }
  Workspace& operator*() const { return *ws_; }

 private:
  std::unique_ptr<Workspace> own_;
  Workspace* ws_;
};

// The block loop shared by both forms; false when the stream is not smaller than limit bytes.
bool encode(Parser& parser, BitWriter& bw, uint64_t* limit, Workspace& ws) {
  BlockPlanner planner(ws.prefix);
  std::vector<Token>& tokens = ws.tokens;
  tokens.clear();
  tokens.reserve(BlockPlanner::kSegmentTokens);
  while (!parser.done()) {
    parser.next(&tokens, BlockPlanner::kSegmentTokens - tokens.size());
    if (tokens.size() < BlockPlanner::kSegmentTokens && !parser.done()) continue;
    planner.plan(tokens.data(), tokens.size(),
                 [&](const Token* t, size_t n) { writeBlock(bw, t, n); });
    tokens.clear();
    // Not smaller than the input: the member is stored instead.
    if (bw.overflow() || bw.bytesSoFar() >= *limit) return false;
  }
  return true;
}

}  // namespace

bool packLh5(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
  out->clear();
  WorkspaceLease ws;
  BitWriter bw(size, [&](const uint8_t* p, size_t n) {
    out->insert(out->end(), p, p + n);
    return true;
  }, ws->chunk.get());
  auto parser = std::make_unique<Parser>(data, size, ws->head);
  uint64_t limit = size;
  if (!encode(*parser, bw, &limit, *ws)) return false;
  const uint64_t packed = bw.finish();
  if (bw.overflow() || packed >= size) return false;
  return true;
}

Lh5StreamResult packLh5Stream(uint64_t size, Lh5Input read, Lh5Output write, Lh5StreamInfo* info) {
  WorkspaceLease ws;
  BitWriter bw(size, std::move(write), ws->chunk.get());
  auto parser = std::make_unique<Parser>(std::move(read), size, ws->head);
  uint64_t limit = size;
  const bool smaller = encode(*parser, bw, &limit, *ws);
  const uint64_t packed = smaller ? bw.finish() : 0;
  info->consumed = parser->consumed();
  info->crc = parser->crc();
  info->packedSize = packed;
  if (parser->readFailed()) return Lh5StreamResult::ReadFailed;
  if (bw.sinkFailed()) return Lh5StreamResult::WriteFailed;
  if (!smaller || bw.overflow() || packed >= info->consumed) return Lh5StreamResult::NotSmaller;
  return Lh5StreamResult::Packed;
}

}  // namespace lumera::lha
