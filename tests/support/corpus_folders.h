// A real program's folder laid out in memory, as the packer's tests take
// the programs of the corpus: every regular file of it under /work.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/lzexe.h"
#include "tests/support/file_contents.h"
#include "tests/support/memory_files.h"

// The program inside an LZEXE-packed file, as the unpacker rebuilds it.
inline std::vector<uint8_t> unpacked(const std::vector<uint8_t> &file) {
  const LzexeUnpacked inside = unpack_lzexe(file);
  EXPECT_TRUE(inside.ok) << inside.problem;
  return inside.file;
}

// The program's folder, its overlay files included, under /work; with
// `lzexe`, the program, stored packed, stands there unpacked.
inline MemoryFiles folder_of(const std::filesystem::path &program,
                             bool lzexe = false) {
  MemoryFiles files;
  for (const auto &entry :
       std::filesystem::directory_iterator(program.parent_path()))
    if (entry.is_regular_file()) {
      std::vector<uint8_t> bytes = file_bytes(entry.path());
      if (lzexe && entry.path() == program)
        bytes = unpacked(bytes);
      files.add("/work/" + entry.path().filename().string(), bytes);
    }
  return files;
}
