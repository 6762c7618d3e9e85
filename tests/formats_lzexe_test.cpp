// The LZEXE 0.91 unpacker: the real packed programs give the files their
// sizes say, each step of the stream and of the relocations is read as
// written, the MZ file is rebuilt from the packed one's words, and every
// broken file is refused with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "formats/lzexe.h"
#include "tests/fixtures/lzexe_fixture.h"
#include "tests/support/file_contents.h"

namespace {

namespace fs = std::filesystem;
using fixture::LzexeFile;
using fixture::LzexeStream;

const fs::path packed_dir = fs::path(KVNX_CORPUS_DIR) / "MC3ETQ";

uint16_t word_at(const std::vector<uint8_t> &bytes, size_t at) {
  return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

TEST(Lzexe, RealPackedProgramsUnpackToTheirSizes) {
  if (!fs::is_directory(packed_dir))
    GTEST_SKIP() << "the packed programs are not here: " << packed_dir;
  const std::pair<const char *, size_t> programs[] = {
      {"FIG2SHP.EXE", 181728}, {"FIGSEP.EXE", 182512}, {"MC3EDT.EXE", 168737},
      {"MC3ETQ.EXE", 207123},  {"MC3SEL.EXE", 168881}, {"SHP2FIG.EXE", 183443}};
  for (const auto &[name, size] : programs) {
    const std::vector<uint8_t> packed = file_bytes(packed_dir / name);
    EXPECT_EQ(lzexe_version(packed), LzexeVersion::v091) << name;
    const LzexeUnpacked inside = unpack_lzexe(packed);
    ASSERT_TRUE(inside.ok) << name << ": " << inside.problem;
    EXPECT_EQ(inside.file.size(), size) << name;
    // The pages of the rebuilt header cover the file exactly.
    EXPECT_EQ(size_t(word_at(inside.file, 4) - 1) * 512 +
                  word_at(inside.file, 2),
              size)
        << name;
  }
}

// Every kind of step: plain bytes, short and long copies that overlap
// themselves, a long copy with the extra length byte, a segment step; and,
// where asked, a copy from as far back as a copy reaches, which is before
// the start of so short an output. No end code yet.
LzexeStream every_step(bool reach_too_far = false) {
  LzexeStream s;
  for (uint8_t b : {'A', 'B', 'C'})
    s.literal(b);
  s.short_copy(3, 5); // ABCAB
  s.short_copy(1, 2); // BB
  s.long_copy(10, 9); // 9 bytes from 10 back
  s.segment_step();
  s.long_copy(1, 200); // the last byte 200 times
  if (reach_too_far)
    s.long_copy(8192, 3);
  return s;
}

std::vector<uint8_t> expected_image() {
  std::string image = "ABC";
  image += "ABCAB";
  image += "BB";
  for (int i = 0; i < 9; ++i)
    image += image[image.size() - 10];
  image += std::string(200, image.back());
  return {image.begin(), image.end()};
}

TEST(Lzexe, EachStepOfTheStreamAndTheRebuiltHeader) {
  LzexeStream fits = every_step();
  fits.end();
  LzexeFile file;
  file.stream = fits.bytes();
  file.relocation_steps = fixture::lzexe_relocation_steps(
      {{0x0003, 0x0000}, {0x000F, 0x0010}, {0x0004, 0x1FFF}, {0x0000, 0x2000}});
  file.overlay = {'O', 'V', 'L'};
  const std::vector<uint8_t> packed = fixture::lzexe_file(file);
  const LzexeUnpacked inside = unpack_lzexe(packed);
  ASSERT_TRUE(inside.ok) << inside.problem;

  const std::vector<uint8_t> image = expected_image();
  const std::vector<uint8_t> &out = inside.file;
  ASSERT_EQ(out.size(), 512 + image.size() + 3);
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 512, out.end() - 3), image);
  EXPECT_EQ(std::vector<uint8_t>(out.end() - 3, out.end()),
            (std::vector<uint8_t>{'O', 'V', 'L'}));
  const size_t mz_bytes = 512 + image.size();
  EXPECT_EQ(out[0], 'M');
  EXPECT_EQ(out[1], 'Z');
  EXPECT_EQ(word_at(out, 0x02), mz_bytes % 512);
  EXPECT_EQ(word_at(out, 0x04), (mz_bytes + 511) / 512);
  EXPECT_EQ(word_at(out, 0x06), 4);
  EXPECT_EQ(word_at(out, 0x08), 32);
  // Packed image: the header's 2 paragraphs off the file's MZ bytes.
  const size_t packed_mz = packed.size() - 3;
  const size_t min_extra =
      (packed_mz - 32 + 15) / 16 + 0x100 - (image.size() + 15) / 16;
  EXPECT_EQ(word_at(out, 0x0A), min_extra);
  EXPECT_EQ(word_at(out, 0x0C), 0xFFFF);
  EXPECT_EQ(word_at(out, 0x0E), 0x0030); // SS
  EXPECT_EQ(word_at(out, 0x10), 0x0400); // SP
  EXPECT_EQ(word_at(out, 0x14), 0x0010); // IP
  EXPECT_EQ(word_at(out, 0x16), 0x0002); // CS
  EXPECT_EQ(word_at(out, 0x18), 0x001C);
  // The relocations as offset and segment, the offset normalised.
  const uint16_t relocations[] = {0x0003, 0x0000, 0x000F, 0x0010,
                                  0x0004, 0x1FFF, 0x0000, 0x2000};
  for (size_t i = 0; i < 8; ++i)
    EXPECT_EQ(word_at(out, 0x1C + 2 * i), relocations[i]) << i;
  for (size_t i = 0x1C + 16; i < 512; ++i)
    ASSERT_EQ(out[i], 0) << i;
}

TEST(Lzexe, NoMinimumBelowZeroAndTheHeaderGrowsByPages) {
  LzexeStream s;
  s.literal(0x90);
  s.long_copy(1, 256);
  for (int i = 0; i < 100; ++i)
    s.long_copy(256, 256); // some 25 KiB out of a few hundred bytes
  s.end();
  LzexeFile file;
  file.stream = s.bytes();
  file.min_extra = 0;
  std::vector<fixture::LzexeRelocation> many;
  for (uint16_t i = 0; i < 200; ++i) // 1Ch + 800 bytes: two pages
    many.push_back({uint16_t(i % 16), uint16_t(i + 1)});
  file.relocation_steps = fixture::lzexe_relocation_steps(many);
  const LzexeUnpacked inside = unpack_lzexe(fixture::lzexe_file(file));
  ASSERT_TRUE(inside.ok) << inside.problem;
  EXPECT_EQ(word_at(inside.file, 0x06), 200);
  EXPECT_EQ(word_at(inside.file, 0x08), 1024 / 16);
  EXPECT_EQ(word_at(inside.file, 0x0A), 0);
  EXPECT_EQ(inside.file.size(), 1024 + 1 + 256 + 100 * 256);
}

struct BrokenCase {
  const char *what;
  std::vector<uint8_t> file;
  const char *problem;
};

std::vector<uint8_t> packed_of(LzexeStream stream,
                               std::vector<uint8_t> relocation_steps = {0, 1,
                                                                        0}) {
  LzexeFile file;
  file.stream = stream.bytes();
  file.relocation_steps = std::move(relocation_steps);
  return fixture::lzexe_file(file);
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

std::vector<BrokenCase> broken_cases() {
  LzexeStream before_start;
  before_start.literal('A');
  before_start.short_copy(2, 2);
  before_start.end();
  LzexeStream too_far = every_step(true);
  too_far.end();
  LzexeStream too_long;
  too_long.literal(0);
  for (int i = 0; i < 4097; ++i) // 4,097 × 256 bytes: past 1 MiB
    too_long.long_copy(1, 256);
  too_long.end();
  LzexeStream no_end; // 14 bytes and their control word: one paragraph
  for (int i = 0; i < 14; ++i)
    no_end.literal('x');
  LzexeStream ends = every_step();
  ends.end();
  const std::vector<uint8_t> fine = packed_of(ends);
  std::vector<uint8_t> lz09 = fine;
  lz09[0x1E] = '0';
  lz09[0x1F] = '9';
  // More packed paragraphs than lie before CS:0.
  std::vector<uint8_t> data_before_file = fine;
  const size_t block_at = (2 + word_at(fine, 0x16)) * 16;
  data_before_file[block_at + 8] = 0xFF;
  std::vector<uint8_t> block_past_end = fine;
  block_past_end[0x17] = 0x10;
  std::vector<uint8_t> relocations_cut = packed_of(
      [] {
        LzexeStream s;
        s.literal('A');
        s.end();
        return s;
      }(),
      {5, 6, 0});
  return {
      {"a copy from before the start", packed_of(before_start),
       "the packed data copies from before the start of the program"},
      {"a copy from 8,192 back, 219 bytes in", packed_of(too_far),
       "the packed data copies from before the start of the program"},
      {"more than 1 MiB out", packed_of(too_long),
       "the packed data unpacks to more than 1 MiB"},
      {"no end code before the information block", packed_of(no_end),
       "the packed data ends early"},
      {"LZEXE 0.90", lz09, "not packed with LZEXE 0.91"},
      {"packed data before the file's start", data_before_file,
       "the packed data would start before the file"},
      {"information block past the end", block_past_end,
       "the information block lies past the end of the file"},
      {"relocation steps without their end", relocations_cut,
       "the relocation table ends early"},
      {"an empty file", {}, "not packed with LZEXE 0.91"},
  };
}

TEST(Lzexe, BrokenFilesAreRefusedWithTheirReason) {
  for (const BrokenCase &c : broken_cases()) {
    const LzexeUnpacked inside = unpack_lzexe(c.file);
    EXPECT_FALSE(inside.ok) << c.what;
    EXPECT_EQ(inside.problem, c.problem) << c.what;
    EXPECT_TRUE(inside.file.empty()) << c.what;
  }
}

// Cut anywhere, a packed file is refused: in the header, in the stream, in
// the information block or in the relocation steps up to their last byte.
TEST(Lzexe, EveryCutOfAFileIsRefused) {
  LzexeFile file;
  LzexeStream fits;
  for (int i = 0; i < 30; ++i)
    fits.literal(uint8_t(i));
  fits.long_copy(30, 60);
  fits.end();
  file.stream = fits.bytes();
  file.relocation_steps = fixture::lzexe_relocation_steps({{1, 0}, {2, 0x100}});
  const std::vector<uint8_t> whole = fixture::lzexe_file(file);
  ASSERT_TRUE(unpack_lzexe(whole).ok);
  for (size_t size = 0; size < whole.size(); ++size) {
    const LzexeUnpacked inside = unpack_lzexe(cut(whole, size));
    EXPECT_FALSE(inside.ok) << size;
    EXPECT_FALSE(inside.problem.empty()) << size;
  }
}

// A stream written step by step beside the image it must give, each copy
// made a byte at a time, from as far back as it says.
struct StreamAndImage {
  LzexeStream stream;
  std::vector<uint8_t> image;

  void literal(uint8_t byte) {
    stream.literal(byte);
    image.push_back(byte);
  }
  void copy(unsigned distance, unsigned length, bool far) {
    if (far)
      stream.long_copy(distance, length);
    else
      stream.short_copy(distance, length);
    for (unsigned i = 0; i < length; ++i)
      image.push_back(image[image.size() - distance]);
  }
};

// Some 40,000 steps of every kind, chosen by a fixed sequence: runs of
// plain bytes that cross the control words' ends, near and far copies
// from every distance up to 16 bytes back (overlapping themselves) and
// far beyond, every length, segment steps.
StreamAndImage mixed_steps() {
  StreamAndImage made;
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  made.literal(0x55);
  while (made.image.size() < 150000) {
    const uint32_t kind = next(100);
    const uint32_t made_bytes = uint32_t(made.image.size());
    const uint32_t near_reach = next(2) ? 16 : 256;
    const uint32_t far_reach = next(2) ? 16 : 8192;
    if (kind < 45) {
      for (uint32_t run = 1 + next(20); run > 0; --run)
        made.literal(uint8_t(next(256)));
    } else if (kind < 70) {
      made.copy(1 + next(std::min(near_reach, made_bytes)), 2 + next(4), false);
    } else if (kind < 99) {
      const uint32_t length = next(8) ? 3 + next(7) : 10 + next(247);
      made.copy(1 + next(std::min(far_reach, made_bytes)), length, true);
    } else {
      made.stream.segment_step();
    }
  }
  made.stream.end();
  return made;
}

std::vector<uint8_t> image_of(const LzexeUnpacked &inside) {
  if (!inside.ok || inside.file.size() < 512)
    return {};
  return std::vector<uint8_t>(inside.file.begin() + 512, inside.file.end());
}

// The unpacker goes through most of a long stream without a check on
// each byte, and through its last bytes, and those of an image near its
// limit, with one: whichever way a step goes, it gives the same bytes.
TEST(Lzexe, LongStreamsGiveTheirImagesToTheLastByte) {
  const StreamAndImage mixed = mixed_steps();
  LzexeFile file;
  file.stream = mixed.stream.bytes();
  EXPECT_EQ(image_of(unpack_lzexe(fixture::lzexe_file(file))), mixed.image);
  // With bytes after the end code, the end is met far from the stream's.
  file.stream.resize(file.stream.size() + 64, 0xFF);
  EXPECT_EQ(image_of(unpack_lzexe(fixture::lzexe_file(file))), mixed.image);

  // An image of exactly 1 MiB, ending in copies from under 8 bytes back;
  // one byte more is refused.
  StreamAndImage full;
  for (uint8_t b = 1; b <= 8; ++b)
    full.literal(b);
  for (int i = 0; i < 4095; ++i)
    full.copy(8, 256, true);
  full.copy(7, 200, true);
  full.copy(3, 5, false);
  full.copy(5, 5, false);
  full.copy(2, 38, true);
  ASSERT_EQ(full.image.size(), lzexe_output_limit);
  StreamAndImage over = full;
  full.stream.end();
  file.stream = full.stream.bytes();
  EXPECT_EQ(image_of(unpack_lzexe(fixture::lzexe_file(file))), full.image);
  over.copy(1, 2, false);
  over.stream.end();
  file.stream = over.stream.bytes();
  EXPECT_EQ(unpack_lzexe(fixture::lzexe_file(file)).problem,
            "the packed data unpacks to more than 1 MiB");
}

TEST(Lzexe, VersionMarkStandsInAnMzHeaderOnly) {
  std::vector<uint8_t> header(0x20, 0);
  header[0x1C] = 'L';
  header[0x1D] = 'Z';
  header[0x1E] = '0';
  header[0x1F] = '9';
  EXPECT_EQ(lzexe_version(header), LzexeVersion::none); // no MZ
  header[0] = 'M';
  header[1] = 'Z';
  EXPECT_EQ(lzexe_version(header), LzexeVersion::v090);
  EXPECT_EQ(lzexe_version(cut(header, 0x1F)), LzexeVersion::none);
}

} // namespace
