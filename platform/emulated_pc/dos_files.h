// The DOS file handles of the run. Handles 0 to 4 belong to the standard
// devices; a new file gets the lowest free number from 5 on, up to the
// twenty handles of a process. Every host file is opened read-only; a mode
// that asks for write access is refused when the file is marked read-only.
// Where the machine unpacks, a file packed with LZEXE 0.91 is opened as
// the program inside (unpacked_file.h).
#pragma once

#include <stdint.h>

#include <array>
#include <memory>
#include <string>

#include "platform/emulated_pc/dos_paths.h"
#include "platform/emulated_pc/dos_time.h"
#include "platform/emulated_pc/host_io.h"

constexpr uint16_t first_file_handle = 5;
constexpr uint16_t process_handles = 20;

class DosFiles {
public:
  DosFiles(HostFiles &files, DriveMap drives, bool unpack)
      : files_(files), drives_(std::move(drives)), unpack_(unpack) {}

  bool open(const std::string &dos_path, uint8_t mode, uint16_t &handle);
  bool close(uint16_t handle);
  bool read(uint16_t handle, uint16_t count, uint8_t *dest,
            uint16_t &delivered);
  bool seek(uint16_t handle, uint32_t offset);
  bool stamp(uint16_t handle, PackedStamp &stamp);
  // Every handle closed, as at the start.
  void close_all();

private:
  HostFile *file(uint16_t handle);

  HostFiles &files_;
  DriveMap drives_;
  bool unpack_;
  std::array<std::unique_ptr<HostFile>, process_handles> open_;
};
