// A target packed with LZEXE 0.91 as DOS presents it under KVNX_UNPACK=on:
// the program inside, unpacked in memory, with the file's own date, time
// and permissions. The host file is only read.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <span>
#include <vector>

#include "platform/emulated_pc/host_io.h"

// The unpacked program in place of `file` where it holds an LZEXE 0.91
// program that unpacks; otherwise `file` itself, read from its start.
std::unique_ptr<HostFile> unpacked_view(std::unique_ptr<HostFile> file);

// At most `limit` bytes of `file` from where it stands, fewer at its end;
// false on a read error.
bool read_up_to(HostFile &file, size_t limit, std::vector<uint8_t> &bytes);

// A file's bytes in memory that was not cleared first: each byte is read
// straight to its place, where a vector is first filled with zeros or
// copied into.
struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  size_t room = 0; // the bytes `data` has room for
  std::span<const uint8_t> bytes() const { return {data.get(), size}; }
};

// read_up_to into FileBytes, in the room it has where that is enough.
bool read_bytes_up_to(HostFile &file, size_t limit, FileBytes &read);
