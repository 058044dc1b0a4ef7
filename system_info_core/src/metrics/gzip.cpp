#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "system_info_core/metrics.hpp"

namespace system_info_core::metrics {

namespace {

// CRC-32 eight bytes at a step ("slicing by eight"): table k holds the CRC
// of a byte followed by k zero bytes.
constexpr std::array<std::array<uint32_t, 256>, 8> crc_tables() {
  std::array<std::array<uint32_t, 256>, 8> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n)
    for (std::size_t k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xff];
  return t;
}
constexpr auto kCrc = crc_tables();

uint32_t crc32(std::string_view data) {
  uint32_t c = 0xffffffffu;
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t n = data.size();
  for (; n >= 8; p += 8, n -= 8) {
    const uint32_t lo = c ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    c = kCrc[7][lo & 0xff] ^ kCrc[6][(lo >> 8) & 0xff] ^ kCrc[5][(lo >> 16) & 0xff] ^ kCrc[4][lo >> 24] ^
        kCrc[3][p[4]] ^ kCrc[2][p[5]] ^ kCrc[1][p[6]] ^ kCrc[0][p[7]];
  }
  for (; n > 0; ++p, --n) c = kCrc[0][(c ^ *p) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

// Huffman codes go out most significant bit first into a stream that is
// otherwise filled from the least significant bit: stored reversed.
constexpr uint32_t reversed(uint32_t code, int bits) {
  uint32_t r = 0;
  for (int i = 0; i < bits; ++i) r |= ((code >> i) & 1u) << (bits - 1 - i);
  return r;
}

struct Code {
  uint16_t bits;
  uint8_t length;
};

// The fixed literal/length code of RFC 1951 3.2.6.
constexpr std::array<Code, 288> fixed_codes() {
  std::array<Code, 288> t{};
  for (uint32_t s = 0; s < 288; ++s) {
    if (s < 144) t[s] = {static_cast<uint16_t>(reversed(0x30 + s, 8)), 8};
    else if (s < 256) t[s] = {static_cast<uint16_t>(reversed(0x190 + s - 144, 9)), 9};
    else if (s < 280) t[s] = {static_cast<uint16_t>(reversed(s - 256, 7)), 7};
    else t[s] = {static_cast<uint16_t>(reversed(0xc0 + s - 280, 8)), 8};
  }
  return t;
}
constexpr auto kFixed = fixed_codes();

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

constexpr std::array<uint8_t, 259> length_symbols() {
  std::array<uint8_t, 259> t{};
  for (int i = 0; i < 29; ++i)
    for (int len = kLengthBase[i]; len < (i == 28 ? 259 : kLengthBase[i + 1]); ++len) t[len] = static_cast<uint8_t>(i);
  t[258] = 28;  // 258 has a code of its own, not 227 + 31
  return t;
}
constexpr auto kLengthSymbol = length_symbols();

// The distance code of distances 1..256 directly, of longer ones (whose
// codes span multiples of 128) by (d - 1) / 128.
constexpr std::array<uint8_t, 512> distance_symbols() {
  std::array<uint8_t, 512> t{};
  for (uint32_t code = 0; code < 30; ++code) {
    const uint32_t first = kDistanceBase[code];
    const uint32_t last = first + (1u << kDistanceExtra[code]) - 1;
    for (uint32_t d = first; d <= last; ++d) {
      if (d <= 256) t[d - 1] = static_cast<uint8_t>(code);
      else t[256 + ((d - 1) >> 7)] = static_cast<uint8_t>(code);
    }
  }
  return t;
}
constexpr auto kDistanceSymbol = distance_symbols();

int distance_symbol(uint32_t d) { return d <= 256 ? kDistanceSymbol[d - 1] : kDistanceSymbol[256 + ((d - 1) >> 7)]; }

// Bits go out least significant first into a buffer sized for the worst
// case up front, 32 of them at a time.
class BitWriter {
 public:
  explicit BitWriter(char* at) : at_(at) {}
  void put(uint32_t value, int bits) {
    buffer_ |= static_cast<uint64_t>(value) << count_;
    count_ += bits;
    if (count_ >= 32) {
      for (int i = 0; i < 4; ++i) *at_++ = static_cast<char>((buffer_ >> (8 * i)) & 0xff);
      buffer_ >>= 32;
      count_ -= 32;
    }
  }
  // Writes out what is left, padded to a byte; returns the end.
  char* finish() {
    for (; count_ > 0; count_ -= 8) {
      *at_++ = static_cast<char>(buffer_ & 0xff);
      buffer_ >>= 8;
    }
    return at_;
  }

 private:
  char* at_;
  uint64_t buffer_ = 0;
  int count_ = 0;
};

void put_le32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Deflate allows 32 KiB; exposition text repeats itself within a few KiB
// (a family's lines, a device's labels), and the smaller tables stay in cache:
// under 1 % larger output for a faster call.
constexpr std::size_t kWindow = 8192;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 258;
constexpr int kHashBits = 12;
constexpr int kChainLimit = 8;
// A match this long ends the search: a longer one saves little.
constexpr std::size_t kNiceLength = 32;
constexpr std::size_t kInsertAll = 16;
constexpr std::size_t kInsertTail = 8;

uint32_t hash3(const unsigned char* p) {
  const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
  return (v * 2654435761u) >> (32 - kHashBits);
}

// The common prefix of a and b, at most `limit` bytes, eight at a time.
std::size_t match_length(const unsigned char* a, const unsigned char* b, std::size_t limit) {
  std::size_t len = 0;
  while (std::endian::native == std::endian::little && len + 8 <= limit) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + len, 8);
    std::memcpy(&y, b + len, 8);
    if (const uint64_t diff = x ^ y) return len + static_cast<std::size_t>(std::countr_zero(diff) / 8);
    len += 8;
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

}  // namespace

std::string gzip(std::string_view data) {
  // ID1 ID2, deflate, no flags, no time, no extra flags, Unix.
  static constexpr unsigned char kHeader[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
  // At most 9 bits a byte, the block's 3 and the end code's 7, a word's
  // worth of slack for the writer, and the trailer.
  std::string out(sizeof kHeader + data.size() / 8 * 9 + data.size() % 8 * 2 + 16 + 8, '\0');
  std::memcpy(out.data(), kHeader, sizeof kHeader);

  BitWriter bits(out.data() + sizeof kHeader);
  bits.put(1, 1);  // the final block
  bits.put(1, 2);  // with the fixed codes

  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t n = data.size();
  // The latest position of each hash, plus one so that 0 means none, and for
  // each position of the window how far back the one before it with its hash
  // lies (0: none in the window). A stale entry only costs a comparison, as
  // every match is checked byte for byte.
  std::vector<uint32_t> head(std::size_t{1} << kHashBits, 0);
  std::vector<uint16_t> back(kWindow, 0);
  auto insert = [&](std::size_t i) {
    const uint32_t h = hash3(p + i);
    const std::size_t distance = head[h] == 0 ? 0 : i - (head[h] - 1);
    back[i & (kWindow - 1)] = static_cast<uint16_t>(distance <= kWindow ? distance : 0);
    head[h] = static_cast<uint32_t>(i + 1);
  };

  std::size_t i = 0;
  while (i < n) {
    std::size_t best_length = 0;
    std::size_t best_distance = 0;
    if (i + kMinMatch <= n) {
      const std::size_t limit = std::min(kMaxMatch, n - i);
      uint32_t candidate = head[hash3(p + i)];
      for (int chain = 0; candidate != 0 && chain < kChainLimit; ++chain) {
        const std::size_t at = candidate - 1;
        if (i - at > kWindow) break;
        if (p[at + best_length] == p[i + best_length]) {
          const std::size_t len = match_length(p + at, p + i, limit);
          if (len > best_length) {
            best_length = len;
            best_distance = i - at;
            if (len >= kNiceLength || len == limit) break;
          }
        }
        const std::size_t step = back[at & (kWindow - 1)];
        if (step == 0 || step > at) break;
        candidate = static_cast<uint32_t>(at - step + 1);
      }
    }
    if (best_length >= kMinMatch) {
      const int ls = kLengthSymbol[best_length];
      const Code& lc = kFixed[257 + ls];
      bits.put(lc.bits, lc.length);
      if (kLengthExtra[ls]) bits.put(static_cast<uint32_t>(best_length - kLengthBase[ls]), kLengthExtra[ls]);
      const int ds = distance_symbol(static_cast<uint32_t>(best_distance));
      bits.put(reversed(static_cast<uint32_t>(ds), 5), 5);
      if (kDistanceExtra[ds]) bits.put(static_cast<uint32_t>(best_distance - kDistanceBase[ds]), kDistanceExtra[ds]);
      // Every position of a short match goes into the table; of a long one
      // only its tail, which is where the next match most likely starts:
      // most of the speed of indexing every position, at a few per cent of
      // the size.
      const std::size_t end = i + best_length;
      if (best_length > kInsertAll) i = end - kInsertTail;
      for (; i < end; ++i)
        if (i + kMinMatch <= n) insert(i);
    } else {
      const Code& c = kFixed[p[i]];
      bits.put(c.bits, c.length);
      if (i + kMinMatch <= n) insert(i);
      ++i;
    }
  }
  const Code& end_of_block = kFixed[256];
  bits.put(end_of_block.bits, end_of_block.length);
  out.resize(static_cast<std::size_t>(bits.finish() - out.data()));

  put_le32(out, crc32(data));
  put_le32(out, static_cast<uint32_t>(data.size()));
  return out;
}

}  // namespace system_info_core::metrics
