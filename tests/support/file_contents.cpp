/*
 * Reads a file whole through stream iterators and writes one from memory, in binary so that no
 * line end is translated.
 */
#include "tests/support/file_contents.h"

#include <fstream>
#include <iterator>

std::string file_text(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> file_bytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool write_file(const std::filesystem::path &path,
                const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            std::streamsize(bytes.size()));
  // Closing flushes what is still buffered, so a write that fails only then is seen by the test
  // below.
  out.close();
  return !out.fail();
}

bool write_file(const std::filesystem::path &path, const std::string &text) {
  return write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}
