// Programs packed with LZEXE: recognised by the mark in their MZ header,
// and, for version 0.91, unpacked in memory and rebuilt as the MZ file of
// the program they hold, the way DOS would read that program.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

enum class LzexeVersion { none, v090, v091 };

// "LZ09" or "LZ91" at offset 1Ch of an MZ header; none for anything else.
LzexeVersion lzexe_version(std::span<const uint8_t> file);

// The unpacked program is never larger than the real-mode address space.
constexpr size_t lzexe_output_limit = 1024 * 1024;

struct LzexeUnpacked {
  bool ok = false;
  std::vector<uint8_t> file; // the rebuilt MZ file, overlay data included
  std::string problem;       // why not, when !ok: "the packed data ends early"
};

// Unpacks an LZEXE 0.91 file. A file of another kind, or one whose packed
// data is broken (cut short, a copy from before the output's start, an
// output larger than lzexe_output_limit), gives ok false and the problem.
LzexeUnpacked unpack_lzexe(std::span<const uint8_t> file);

// The same, shared rather than copied: what a program is, and then its
// run, each unpack the same file, and the last file's result is kept for
// the second.
std::shared_ptr<const LzexeUnpacked>
unpack_lzexe_shared(std::span<const uint8_t> file);
