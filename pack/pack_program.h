// kvnx-pack's work on one program, in memory: the program's own run on the
// emulated PC finds its table, the packer decodes every procedure and
// checks every fact it relies on, packs, and proves the packed files equal
// to the original by reading them afresh. Nothing is written here; the
// command, a test or the web page decides what to do with the bytes.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pack/decode/panel_run.h"
#include "pack/ground/refusal.h"
#include "platform/emulated_pc/host_io.h"

// Gives the program inside a file packed by an executable packer, or
// false with the problem. lzexe_unpacker (unpacker.h) is the one there is,
// given by --unpack; without one, such a program is refused.
using Unpacker =
    std::function<bool(const std::vector<uint8_t> &file,
                       std::vector<uint8_t> &program, std::string &problem)>;

struct PackRequest {
  std::string path; // the program's absolute host path
  PcSettings settings = panel_settings();
  Unpacker unpacker; // empty: an LZEXE-packed program is refused
};

// One file of the packed program.
struct PackedFile {
  std::string path; // the host file it stands for
  std::string name; // the program's name, or the overlay's as its record
                    // names it (the manager opens it by that name)
  std::vector<uint8_t> bytes;
  // The file's bytes as they were read, which it must still hold when the
  // packed bytes take its place.
  std::shared_ptr<const std::vector<uint8_t>> read;
  uint64_t original_size = 0;
  bool changed = false;
};

struct PackResult {
  bool ok = false; // false: refused, with the reason and message
  Refusal reason = Refusal::unreadable;
  std::string message;
  bool overlaid = false;
  bool unpacked = false; // the file held a packed program, unpacked first
  uint32_t entries = 0;
  uint32_t duplicates = 0;       // entries removed
  uint64_t size_before = 0;      // the program file as it is
  uint64_t size_after = 0;       // the packed program file
  uint32_t memory_saved = 0;     // bytes of the load image and of memory
  std::vector<PackedFile> files; // [0] the program, then its overlay files;
                                 // none when there is nothing to pack
  // An overlaid program's: the name its resident overlay's record holds,
  // the file the overlay manager reads that overlay from.
  std::string resident_name;

  bool nothing_to_pack() const { return ok && duplicates == 0; }
};

// `files` holds the program and its overlay files (the host's own, the web
// page's, a test's in memory); nothing is written to them. The program's
// run uses the one run state of the process: one call at a time.
PackResult pack_program(HostFiles &files, const PackRequest &request);
