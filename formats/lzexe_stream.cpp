// The packed stream mixes 16-bit control words, whose bits are taken
// least significant first, with the bytes of plain output and of copies.
// The next control word is read as soon as the last bit of the current
// one is taken, before any byte that follows; a token takes all its bits
// before its bytes, so a word never lies inside a token's bytes.
//
// Two loops undo it, one after the other, over the same position. While
// the stream has plenty left and the image is far from its limit, the
// fast loop reads and writes with no check but a copy's reach: nothing it
// does in one round can run past either end. It takes a run of plain
// bytes at once and makes short copies in fixed 8-byte pieces, writing
// past their end into room that the next bytes are made over. The last
// bytes of the stream, or of an image near its limit, go through the
// checked loop, a bit and a byte at a time, so that a broken stream is
// refused with the same problem wherever it breaks.
//
// Each loop keeps its position in local values rather than in an object
// it reaches through a pointer: a byte stored into the image could be any
// value in memory, which would then be read again after every byte made.
#include "formats/lzexe_stream.h"

#include <string.h>

#include <bit>

#include "formats/lzexe.h"

namespace {

const char *const data_ends_early = "the packed data ends early";
const char *const copy_before_start =
    "the packed data copies from before the start of the program";
const char *const output_too_large =
    "the packed data unpacks to more than 1 MiB";

// Where each loop stands: the next byte of the stream and of the image,
// and the control bits not yet taken (the next one lowest; 1 to 16 of
// them, since the next word is read as the last one is taken).
struct Position {
  const uint8_t *in;
  uint8_t *out;
  uint32_t bits;
  unsigned left;
};

enum class Outcome { go_on, ended, broken };

// The most one round of the fast loop reads: a run of up to 16 plain
// bytes (copied 16 at a time), a control word, a far copy's three bytes.
constexpr ptrdiff_t fast_input_margin = 32;
// The most it writes: the run's 16 bytes, a plain byte, and a copy of 256
// bytes in 8-byte pieces.
constexpr size_t fast_output_margin = 512;

uint32_t word_at(const uint8_t *at) { return uint32_t(at[0] | at[1] << 8); }

// A copy that may overlap itself is made forwards. From 8 bytes back or
// more it goes in 8-byte pieces, each read from bytes already made, the
// last one writing up to 7 bytes past the copy. From one byte back it
// repeats that byte (the runs of zeros of an image); from 2 to 7 back,
// rare in real programs, a byte at a time.
void copy_pieces(uint8_t *to, size_t distance, size_t length) {
  const uint8_t *from = to - distance;
  if (distance >= 8) {
    for (size_t i = 0; i < length; i += 8)
      memcpy(to + i, from + i, 8);
  } else if (distance == 1) {
    memset(to, *from, length);
  } else {
    for (size_t i = 0; i < length; ++i)
      to[i] = from[i];
  }
}

// A copy of up to 16 bytes (every near copy, and a far one without the
// extra length byte) in two pieces, with no loop whose end the processor
// must foresee.
inline void copy_back(uint8_t *to, size_t distance, size_t length) {
  if (distance >= 8 && length <= 16) {
    memcpy(to, to - distance, 8);
    memcpy(to + 8, to + 8 - distance, 8);
  } else {
    copy_pieces(to, distance, length);
  }
}

// The fast loop holds the control bits inverted, above a stop bit: a 0
// for each plain byte, a 1 for each other flag, then the 1 that marks
// where the word's bits end. A run of plain bytes is then the count of
// zeros at the bottom, and the word is used up when the stop bit alone
// is left.
uint32_t inverted_bits(uint32_t bits, unsigned left) {
  return (~bits & ((1u << left) - 1)) | 1u << left;
}

Outcome unpack_fast(Position &at, const uint8_t *in_end, uint8_t *image,
                    uint8_t *image_end, const char *&problem) {
  const uint8_t *in = at.in;
  uint8_t *out = at.out;
  uint32_t flags = inverted_bits(at.bits, at.left);
  const auto refill = [&]() {
    if (flags == 1) {
      flags = inverted_bits(word_at(in), 16);
      in += 2;
    }
  };
  // A bit of a copy's token, as written.
  const auto bit = [&]() {
    const uint32_t value = ~flags & 1u;
    flags >>= 1;
    refill();
    return value;
  };
  Outcome outcome = Outcome::go_on;
  if (in_end - in < fast_input_margin)
    return outcome;
  const uint8_t *const in_last = in_end - fast_input_margin;
  const uint8_t *const out_last = image_end - fast_output_margin;
  while (in <= in_last && out <= out_last) {
    // A run of plain bytes stands together in the stream, up to the one
    // on the word's last flag, which comes after the next word.
    const unsigned run = unsigned(std::countr_zero(flags));
    memcpy(out, in, 16);
    flags >>= run;
    in += run;
    out += run;
    if (flags == 1) { // the run's last byte is not the one copied
      in -= 1;
      out -= 1;
      refill();
      *out++ = *in++;
      continue;
    }
    flags >>= 1; // the flag of a copy
    refill();
    // Near or far is a coin toss to the processor: both are read, and one
    // is chosen by a mask rather than a branch. A near copy's two length
    // bits are read where they stand, unless taking them empties the word
    // (after a far copy's flag they stay, and the length is not used).
    const uint32_t far = bit();
    size_t near_length = 0;
    if ((far | (flags >= 8)) != 0) {
      // The two bits as held (inverted, the first lowest) give the length.
      constexpr uint8_t near_lengths[4] = {5, 3, 4, 2};
      near_length = near_lengths[flags & 3u];
      flags >>= 2 * (far ^ 1u);
    } else {
      const uint32_t high = bit();
      near_length = 2 + (high << 1 | bit());
    }
    // A near distance is 256 less its byte, a far one 8,192 less 13 bits
    // of its two.
    const uint32_t b0 = in[0], b1 = in[1];
    const uint32_t far_mask = 0 - far;
    const size_t distance =
        (256 + (7936 & far_mask)) - (b0 | ((b1 & 0xF8u) << 5 & far_mask));
    const size_t far_length = (b1 & 0x07u) + 2;
    size_t length = near_length ^ ((near_length ^ far_length) & far_mask);
    in += 1 + far;
    if ((far_length & far_mask) == 2) {
      const uint32_t more = *in++;
      if (more == 0) {
        outcome = Outcome::ended;
        break;
      }
      if (more == 1) // the unpacker moves on to its next segment
        continue;
      length = more + 1;
    }
    if (distance > size_t(out - image)) {
      outcome = Outcome::broken;
      break;
    }
    copy_back(out, distance, length);
    out += length;
  }
  if (outcome == Outcome::broken)
    problem = copy_before_start;
  const unsigned left = unsigned(std::bit_width(flags)) - 1;
  at = {in, out, ~flags & ((1u << left) - 1), left};
  return outcome;
}

// The same steps, each read checked against the stream's end and each
// write against the image's limit, in the order the unpacker meets them.
Outcome unpack_checked(Position &at, const uint8_t *in_end, uint8_t *image,
                       uint8_t *image_end, const char *&problem) {
  const uint8_t *in = at.in;
  uint8_t *out = at.out;
  uint32_t bits = at.bits;
  unsigned left = at.left;
  const auto byte = [&](uint32_t &value) {
    if (in == in_end)
      return false;
    value = *in++;
    return true;
  };
  const auto bit = [&](uint32_t &value) {
    value = bits & 1u;
    bits >>= 1;
    if (--left != 0)
      return true;
    if (in_end - in < 2)
      return false;
    bits = word_at(in);
    in += 2;
    left = 16;
    return true;
  };
  const auto copy = [&](size_t distance, size_t length) {
    if (distance > size_t(out - image)) {
      problem = copy_before_start;
      return false;
    }
    if (length > size_t(image_end - out)) {
      problem = output_too_large;
      return false;
    }
    for (size_t i = 0; i < length; ++i, ++out)
      *out = out[-ptrdiff_t(distance)];
    return true;
  };
  problem = data_ends_early;
  for (;;) {
    uint32_t plain = 0, far_copy = 0, high = 0, low = 0, more = 0;
    if (!bit(plain))
      break;
    if (plain) {
      if (!byte(low))
        break;
      if (out == image_end) {
        problem = output_too_large;
        break;
      }
      *out++ = uint8_t(low);
      continue;
    }
    if (!bit(far_copy))
      break;
    if (!far_copy) {
      if (!bit(high) || !bit(low) || !byte(more) ||
          !copy(256 - more, (high << 1 | low) + 2))
        break;
      continue;
    }
    if (!byte(low) || !byte(high))
      break;
    const size_t distance = 8192 - (low | (high & 0xF8u) << 5);
    size_t length = (high & 0x07u) + 2;
    if (length == 2) {
      if (!byte(more))
        break;
      if (more == 0) {
        at = {in, out, bits, left};
        return Outcome::ended;
      }
      if (more == 1) // the unpacker moves on to its next segment
        continue;
      length = more + 1;
    }
    if (!copy(distance, length))
      break;
  }
  at = {in, out, bits, left};
  return Outcome::broken;
}

} // namespace

bool unpack_lzexe_stream(std::span<const uint8_t> data, uint8_t *image,
                         size_t &made, const char *&problem) {
  made = 0;
  problem = data_ends_early;
  if (data.size() < 2)
    return false;
  const uint8_t *const in_end = data.data() + data.size();
  uint8_t *const image_end = image + lzexe_output_limit;
  Position at = {data.data() + 2, image, word_at(data.data()), 16};
  Outcome outcome = unpack_fast(at, in_end, image, image_end, problem);
  if (outcome == Outcome::go_on)
    outcome = unpack_checked(at, in_end, image, image_end, problem);
  made = size_t(at.out - image);
  return outcome == Outcome::ended;
}
