// The host's own files on Windows, through the wide system calls, with
// paths in the inner form of windows_paths.h. Files are only ever opened
// for reading, with every kind of sharing, so that no other program is
// kept from its file; anything but a file on a disk is refused.
#pragma once

#include "platform/emulated_pc/host_io.h"

class WindowsFiles final : public HostFiles {
public:
  HostFileKind kind(const std::string &path) override;
  bool list(const std::string &dir, std::vector<std::string> &names) override;
  std::unique_ptr<HostFile> open_read(const std::string &path) override;
  std::optional<std::string> real_path(const std::string &path) override;
};

// The host's current directory in the inner form, "/C:" when it cannot
// be told.
std::string host_current_dir();
