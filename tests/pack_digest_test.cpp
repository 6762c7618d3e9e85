// The SHA-256 digest by which kvnx-pack's journal tells a file's versions:
// the standard's own examples, and the processor's SHA instructions, where
// it has them, giving the portable way's digest at every length of the
// final block and on a file the size of a large program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/command/content_digest.h"
#include "pack/command/sha256_blocks.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string &text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Bytes that differ from one position to the next, the same every run.
std::vector<uint8_t> mixed_bytes(size_t count) {
  std::vector<uint8_t> bytes(count);
  uint32_t x = 2463534242u;
  for (uint8_t &byte : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    byte = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

TEST(PackDigest, BothWaysGiveTheStandardsExamples) {
  const struct {
    std::string text, digest;
  } examples[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto &example : examples) {
    SCOPED_TRACE(example.text.substr(0, 8));
    EXPECT_EQ(content_digest(bytes_of(example.text), DigestWay::portable),
              example.digest);
    EXPECT_EQ(content_digest(bytes_of(example.text)), example.digest);
  }
}

TEST(PackDigest, TheProcessorsInstructionsHashAsThePortableWay) {
  if (!processor_hashes_sha256())
    GTEST_SKIP() << "this processor has no SHA instructions";
  const std::vector<uint8_t> all = mixed_bytes(362544);
  for (size_t count = 0; count <= 200; ++count) {
    const std::vector<uint8_t> bytes(all.begin(), all.begin() + count);
    ASSERT_EQ(content_digest(bytes), content_digest(bytes, DigestWay::portable))
        << count << " bytes";
  }
  EXPECT_EQ(content_digest(all), content_digest(all, DigestWay::portable));
}

} // namespace
