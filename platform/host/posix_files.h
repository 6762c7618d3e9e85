// The host's own files, through POSIX. Files are only ever opened for
// reading; anything but a regular file is refused without blocking.
#pragma once

#include "platform/emulated_pc/host_io.h"

class PosixFiles final : public HostFiles {
public:
  HostFileKind kind(const std::string &path) override;
  bool list(const std::string &dir, std::vector<std::string> &names) override;
  std::unique_ptr<HostFile> open_read(const std::string &path) override;
  std::optional<std::string> real_path(const std::string &path) override;
};

// The same calls from an open directory, for a path relative to it (or
// absolute): `dir` may be AT_FDCWD.
HostFileKind file_kind_at(int dir, const std::string &path);
bool list_names_at(int dir, const std::string &path,
                   std::vector<std::string> &names);
std::unique_ptr<HostFile> open_read_at(int dir, const std::string &path);

// The host's current directory, "/" when it cannot be told.
std::string host_current_dir();
