/*
 * Hashes a byte vector with SHA-256 and spells the result as hexadecimal text. The whole 64-byte
 * blocks are hashed straight from the caller's memory, then the remainder is padded in a small
 * buffer and hashed by the same routine. Both calls update one eight-word state, so their order
 * matters. The block routine is picked once per digest, and the portable one here runs compress on
 * each block.
 */
#include "pack/command/content_digest.h"

#include <stdio.h>
#include <string.h>

#include "pack/command/sha256_blocks.h"

namespace {

// n must be from 1 to 31: at 0 the left shift would be by 32, which is undefined for this type.
uint32_t rotate(uint32_t x, int n) { return x >> n | x << (32 - n); }

uint32_t big_endian_word(const uint8_t *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 |
         p[3];
}

// One round on the working words; the caller passes them renamed each
// round, so no word is moved (eight rounds bring the names back round).
inline void round_of(uint32_t a, uint32_t b, uint32_t c, uint32_t &d,
                     uint32_t e, uint32_t f, uint32_t g, uint32_t &h,
                     uint32_t k_plus_w) {
  const uint32_t s1 = rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25);
  const uint32_t choice = g ^ (e & (f ^ g));
  const uint32_t t1 = h + s1 + choice + k_plus_w;
  const uint32_t s0 = rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22);
  const uint32_t majority = (a & b) | (c & (a | b));
  // The new values land in d and h, so the next call passes h first, as its a, and d in the place
  // of e.
  d += t1;
  h = t1 + s0 + majority;
}

void compress(uint32_t state[8], const uint8_t block[64]) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = big_endian_word(block + 4 * i);
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 =
        rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ w[i - 15] >> 3;
    const uint32_t s1 =
        rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ w[i - 2] >> 10;
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; i += 8) {
    const uint32_t *k = sha256_round_constants + i, *x = w + i;
    round_of(a, b, c, d, e, f, g, h, k[0] + x[0]);
    round_of(h, a, b, c, d, e, f, g, k[1] + x[1]);
    round_of(g, h, a, b, c, d, e, f, k[2] + x[2]);
    round_of(f, g, h, a, b, c, d, e, k[3] + x[3]);
    round_of(e, f, g, h, a, b, c, d, k[4] + x[4]);
    round_of(d, e, f, g, h, a, b, c, k[5] + x[5]);
    round_of(c, d, e, f, g, h, a, b, k[6] + x[6]);
    round_of(b, c, d, e, f, g, h, a, k[7] + x[7]);
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

} // namespace

// Continues from the state it is given; a count of 0 leaves it as it was and reads no block.
void sha256_blocks_portable(uint32_t state[8], const uint8_t *blocks,
                            size_t count) {
  for (size_t i = 0; i < count; ++i)
    compress(state, blocks + 64 * i);
}

std::string content_digest(const std::vector<uint8_t> &bytes, DigestWay way) {
  uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  const bool by_processor =
      way == DigestWay::fastest && processor_hashes_sha256();
  const auto blocks =
      by_processor ? sha256_blocks_by_processor : sha256_blocks_portable;
  const size_t left = bytes.size() % 64, whole = bytes.size() - left;
  blocks(state, bytes.data(), whole / 64);
  uint8_t tail[128] = {};
  if (left != 0)
    memcpy(tail, bytes.data() + whole, left);
  tail[left] = 0x80;
  // The 80h byte and the 8-byte length must fit after the remainder: 55 bytes left fill one block
  // exactly (55 + 1 + 8 = 64), 56 need a second.
  const size_t tail_size = left < 56 ? 64 : 128;
  const uint64_t bits = uint64_t(bytes.size()) * 8;
  // The length is in bits, its lowest byte last: 3 bytes of input give 24, so the block ends in
  // 18h.
  for (int i = 0; i < 8; ++i)
    tail[tail_size - 1 - i] = uint8_t(bits >> (8 * i));
  blocks(state, tail, tail_size / 64);
  std::string text;
  char digits[9];
  for (uint32_t word : state) {
    // Leading zeros are kept, so the text always has 64 digits.
    snprintf(digits, sizeof digits, "%08x", word);
    text += digits;
  }
  return text;
}
