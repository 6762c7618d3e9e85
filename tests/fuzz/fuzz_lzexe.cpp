// libFuzzer target: a file handed to the LZEXE unpacker and to the naming
// of files, once as it is and once with the marks of an LZEXE 0.91 header
// written over it, so that mutations of the packed data are not lost to a
// header that no longer says what it is. Beyond the sanitizers' checks, a
// broken property aborts with its text: a refusal always says why, and an
// unpacked file is an MZ file whose header covers its image.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "formats/lzexe.h"
#include "formats/program_kind.h"

namespace {

[[noreturn]] void fault(const char *what) {
  fprintf(stderr, "kvnx fault: %s\n", what);
  abort();
}

uint32_t word_at(const std::vector<uint8_t> &bytes, size_t at) {
  return uint32_t(bytes[at] | bytes[at + 1] << 8);
}

void check_unpacked(std::span<const uint8_t> file) {
  const LzexeUnpacked inside = unpack_lzexe(file);
  if (!inside.ok) {
    if (inside.problem.empty() || !inside.file.empty())
      fault("a refusal without its reason, or with bytes");
    return;
  }
  const std::vector<uint8_t> &out = inside.file;
  if (out.size() < 512 || out[0] != 'M' || out[1] != 'Z')
    fault("the unpacked file is no MZ file");
  const size_t header = word_at(out, 0x08) * 16;
  const size_t pages = word_at(out, 0x04), last = word_at(out, 0x02);
  const size_t mz_bytes = last ? (pages - 1) * 512 + last : pages * 512;
  if (header % 512 != 0 || header < 0x1C + 4 * word_at(out, 0x06) ||
      mz_bytes < header || mz_bytes > out.size() ||
      mz_bytes - header > lzexe_output_limit)
    fault("the rebuilt header does not cover the unpacked image");
}

void check_named(std::span<const uint8_t> file) {
  const ProgramKind kind = program_kind(file);
  if (kind.label.empty() || !kind_word(kind.kind))
    fault("a file without a name");
  for (bool unpacking : {false, true}) {
    NoteContext context;
    context.unpacking = unpacking;
    context.ended_in_error = true;
    (void)program_note(file, "TARGET.EXE", context);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::span<const uint8_t> given(data, size);
  check_unpacked(given);
  check_named(given);
  if (size >= 0x20) {
    std::vector<uint8_t> marked(data, data + size);
    memcpy(marked.data(), "MZ", 2);
    memcpy(marked.data() + 0x1C, "LZ91", 4);
    check_unpacked(marked);
    check_named(marked);
  }
  return 0;
}
