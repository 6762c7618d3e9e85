/*
 * Changes real programs and their overlays as the input bytes direct, packs the result in memory
 * and checks the packed program against the one it came from. The first input byte picks a
 * program, and the rest are patches applied to copies of its files. When packing succeeds and
 * reports duplicates, the panel is run on both versions, and the packed table must hold each
 * distinct entry once, in the order of first appearance. A broken property is thrown as a Fault
 * and returned as text at the outer function.
 */
#include "tests/support/pack_checked.h"

#include <string.h>

#include <set>

#include "pack/decode/panel_run.h"
#include "pack/pack_program.h"
#include "tests/support/file_contents.h"
#include "tests/support/memory_files.h"

namespace fs = std::filesystem;

namespace {
using Bytes = std::vector<uint8_t>;

struct NamedFile {
  std::string name;
  Bytes bytes;
};

struct Seed {
  std::vector<NamedFile> files; // [0] the program, then its overlays
  size_t image_start = 0;
};

std::vector<Seed> load_seeds(const fs::path &corpus) {
  std::vector<Seed> seeds;
  for (const char *program :
       {"TM.EXE", "CVTEABE.EXE", "ESTO.EXE", "SCCV.EXE", "G900/SERIE900.EXE"}) {
    // A program absent from the corpus is passed over, so the seeds may be fewer than the names,
    // or none.
    const fs::path path = corpus / program;
    if (!fs::exists(path))
      continue;
    Seed seed;
    seed.files.push_back({path.filename().string(), file_bytes(path)});
    for (const auto &entry : fs::directory_iterator(path.parent_path()))
      if (entry.path().extension() == ".OVL")
        seed.files.push_back(
            {entry.path().filename().string(), file_bytes(entry.path())});
    const Bytes &exe = seed.files[0].bytes;
    // The word at offset 8 of an MZ header is the header's size in 16-byte paragraphs: bytes 20 00
    // (hex) put the image at 512.
    seed.image_start = size_t(exe[8] | exe[9] << 8) * 16;
    seeds.push_back(std::move(seed));
  }
  return seeds;
}

// A broken property, said and thrown to the edge of the check.
struct Fault {
  std::string what;
};
[[noreturn]] void fault(const std::string &what) { throw Fault{what}; }

// Little-endian: the bytes 34 12 01 (hex) read as 0x011234.
uint32_t read24(const uint8_t *at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16;
}

// The part of the file a patch aims at: a bias towards the bytes packing
// reads, within the whole file.
void span_of(const Seed &seed, const Bytes &file, bool program, uint8_t kind,
             size_t &start, size_t &size) {
  start = 0;
  size = file.size();
  // Overlays, and a program cut down to its header or less, are patched anywhere in the file.
  if (!program || file.size() <= seed.image_start)
    return;
  const size_t image = file.size() - seed.image_start;
  switch (kind % 6) {
  case 0: // the header and its relocations
    size = seed.image_start;
    return;
  case 1: // the first 64 KiB of code: the main procedures
    start = seed.image_start;
    size = std::min<size_t>(image, 0x10000);
    return;
  case 2: // the last quarter of the image: the table and DGROUP
    // With the image at 512 and 1000 bytes long, this gives start 1262 and size 250. Subtracting
    // the same rounded product makes the span end exactly at the file's end.
    start = seed.image_start + image * 3 / 4;
    size = image - image * 3 / 4;
    return;
  default:
    return;
  }
}

Bytes patched(const Seed &seed, const uint8_t *data, size_t size,
              std::vector<Bytes> &files) {
  for (const NamedFile &file : seed.files)
    files.push_back(file.bytes);
  // A patch is five bytes: the high half of the first picks the file and the low half the kind,
  // three give a position and the last the new value. Leftover bytes at the end are ignored.
  for (size_t at = 0; at + 5 <= size; at += 5) {
    const uint8_t how = data[at];
    const size_t which = (how >> 4) % files.size();
    Bytes &file = files[which];
    if (file.empty())
      continue;
    if ((how & 0x0F) == 0x0F) { // cut short
      // The remainder is below the current size, so the file always shrinks and may become empty;
      // later patches then skip it, which also avoids a division by zero.
      file.resize(read24(data + at + 1) % file.size());
      continue;
    }
    size_t start, span;
    span_of(seed, file, which == 0, how & 0x0F, start, span);
    if (span == 0)
      continue;
    file[start + read24(data + at + 1) % span] = data[at + 4];
  }
  return files[0];
}

// Entries count as the same only when all ten name bytes and the four address bytes match.
std::string key_of(const SymbolEntry &entry) {
  std::string key(reinterpret_cast<const char *>(entry.name), 10);
  key.append(reinterpret_cast<const char *>(&entry.address), 4);
  return key;
}

// The packed program's table, by the panel's run on it, against the
// original's distinct entries counted here.
void check_packed(const Seed &seed, const std::vector<Bytes> &original,
                  const PackResult &result) {
  MemoryFiles before, after;
  for (size_t i = 0; i < seed.files.size(); ++i)
    before.add("/work/" + seed.files[i].name, original[i]);
  for (size_t i = 0; i < seed.files.size(); ++i)
    after.add("/work/" + seed.files[i].name, original[i]);
  // Added last, so that the packer's files replace the originals at the same paths, while files it
  // did not return stay as they were.
  for (const PackedFile &file : result.files)
    after.add(file.path, file.bytes);
  const std::string name = seed.files[0].name;
  const PanelFindings a = run_panel(before, "/work", name, panel_settings());
  const PanelFindings b = run_panel(after, "/work", name, panel_settings());
  std::set<std::string> seen;
  std::vector<SymbolEntry> distinct;
  for (const SymbolEntry &entry : a.entries)
    if (seen.insert(key_of(entry)).second)
      distinct.push_back(entry);
  // Five entries of which three are distinct give 2.
  const uint32_t removed = uint32_t(a.entries.size() - distinct.size());
  if (result.duplicates != removed || b.duplicate_count != 0 ||
      b.entries.size() != distinct.size() || b.symtab_start != a.symtab_start)
    fault("the packed table does not hold the distinct entries once each");
  for (size_t j = 0; j < distinct.size(); ++j) {
    const SymbolEntry &want = distinct[j], &got = b.entries[j];
    // Each removed entry shortens the table by one paragraph, so what lies behind it moves down by
    // that many segments: with 2 removed, 0x2000 may become 0x1FFE. Either value is accepted.
    const bool moved =
        got.address.segment == want.address.segment ||
        got.address.segment == uint16_t(want.address.segment - removed);
    if (memcmp(got.name, want.name, 10) != 0 ||
        got.address.offset != want.address.offset || !moved)
      fault("entry " + std::to_string(j) + " of the packed table is wrong");
  }
  if (!result.overlaid &&
      result.size_after != result.size_before - 16u * removed)
    fault("the packed file is not 16 bytes shorter for each entry removed");
}

} // namespace

std::vector<std::string> faults_of_pack_input(const uint8_t *data, size_t size,
                                              const fs::path &corpus) {
  // The corpus is read once, on the first call; a later call naming another directory gets an
  // empty answer, as does a corpus with no seeds.
  static const fs::path loaded = corpus;
  static const std::vector<Seed> seeds = load_seeds(corpus);
  if (seeds.empty() || size == 0 || loaded != corpus)
    return {};
  const Seed &seed = seeds[data[0] % seeds.size()];
  std::vector<Bytes> files;
  patched(seed, data + 1, size - 1, files);
  MemoryFiles host;
  for (size_t i = 0; i < seed.files.size(); ++i)
    host.add("/work/" + seed.files[i].name, files[i]);
  PackRequest request;
  request.path = "/work/" + seed.files[0].name;
  try {
    const PackResult result = pack_program(host, request);
    // Patched input may well be refused, and that is no fault, except where the packer's own proof
    // of its result failed.
    if (!result.ok && result.reason == Refusal::verify_failed)
      fault("the packer made a program it could not prove: " + result.message);
    if (result.ok && result.duplicates != 0)
      check_packed(seed, files, result);
  } catch (const Fault &broken) {
    // Fault does not derive from std::exception, so it needs a handler of its own.
    return {broken.what};
  } catch (const std::exception &error) {
    return {std::string("the check met an error: ") + error.what()};
  }
  return {};
}
