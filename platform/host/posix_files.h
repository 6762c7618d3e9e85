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

// The host's current directory, "/" when it cannot be told.
std::string host_current_dir();
