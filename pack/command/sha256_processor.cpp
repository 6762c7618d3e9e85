/*
 * Compresses whole 64-byte blocks into a SHA-256 state with the x86 SHA instructions; a build for
 * another processor answers no and passes the work to the portable form. The state is rearranged
 * once before the first block and once after the last, not for each block. Callers must ask
 * processor_hashes_sha256 first, since the instructions fault on a processor without them.
 */
#include "pack/command/sha256_blocks.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

namespace {

constexpr unsigned sha_bit = 1u << 29;   // leaf 7, EBX
constexpr unsigned sse41_bit = 1u << 19; // leaf 1, ECX
constexpr unsigned ssse3_bit = 1u << 9;  // leaf 1, ECX

bool ask_processor() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || (c & sse41_bit) == 0 ||
      (c & ssse3_bit) == 0)
    return false;
  // __cpuid_count does not check that the leaf exists, so the highest one is asked for first;
  // __get_cpuid above checks for itself.
  if (__get_cpuid_max(0, nullptr) < 7)
    return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & sha_bit) != 0;
}

} // namespace

bool processor_hashes_sha256() {
  static const bool has = ask_processor();
  return has;
}

// The instructions take the working words as two vectors, ABEF and CDGH;
// each group of four rounds adds four words of the message schedule, which
// the message instructions extend four at a time, two groups ahead.
__attribute__((target("sha,sse4.1,ssse3"))) void
sha256_blocks_by_processor(uint32_t state[8], const uint8_t *blocks,
                           size_t count) {
  // Reverses the bytes within each word, as SHA-256 reads them big-endian: 01 02 03 04 becomes
  // 0x01020304.
  const __m128i byte_order =
      _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state + 4));
  // The names list the words from the highest lane down, so `dcba` has a in the lowest. The halves
  // are then joined: ab with ef, cd with gh.
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, blocks += 64) {
    const __m128i abef_before = abef, cdgh_before = cdgh;
    // m0 is the group's words, m1 the next group's, m3 the last group's.
    __m128i m0 = _mm_setzero_si128(), m1 = m0, m2 = m0, m3 = m0;
    for (int group = 0; group < 16; ++group) {
      if (group < 4)
        m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(
                                  blocks + 16 * group)),
                              byte_order);
      const __m128i words =
          _mm_add_epi32(m0, _mm_load_si128(reinterpret_cast<const __m128i *>(
                                sha256_round_constants + 4 * group)));
      // Two rounds use the low two words. The result is the new ABEF and the old ABEF becomes
      // CDGH, so the variables trade roles instead of being moved.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, words);
      // Groups 3 to 14 complete the words of groups 4 to 15. At group 3 the shift picks words 9 to
      // 12, the ones seven back from 16 to 19.
      if (group >= 3 && group < 15) {
        m1 = _mm_add_epi32(m1, _mm_alignr_epi8(m0, m3, 4));
        m1 = _mm_sha256msg2_epu32(m1, m0);
      }
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(words, 0x0E));
      // Starts the words needed three groups later: group 1 begins those of group 4, group 12
      // those of group 15, the last.
      if (group >= 1 && group <= 12)
        m3 = _mm_sha256msg1_epu32(m3, m0);
      const __m128i done = m0;
      m0 = m1;
      m1 = m2;
      m2 = m3;
      m3 = done;
    }
    // The state from before the block is added in, and the sum is where the next block starts.
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }
  // Undoes the arrangement made at the start, so that a to h go back in order.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(state), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(state + 4), hgfe);
}

#else

bool processor_hashes_sha256() { return false; }

void sha256_blocks_by_processor(uint32_t state[8], const uint8_t *blocks,
                                size_t count) {
  sha256_blocks_portable(state, blocks, count);
}

#endif
