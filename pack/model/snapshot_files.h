// The host's files as one run of the packer sees them: each file is read
// whole the first time it is opened and every later open reads those same
// bytes, so the program's own run on the emulated PC and the packer work
// on one copy, whatever happens to the file meanwhile. A file can also be
// given bytes of its own (the packed program, for the run that checks it).
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/emulated_pc/host_io.h"

struct FileSnapshot {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  LocalTime modified;
  bool owner_writable;
};

// Larger files are refused: no DOS program and its overlays come near.
constexpr size_t most_program_bytes = 64u << 20;

class SnapshotFiles final : public HostFiles {
public:
  // Files larger than `most_bytes` are not read: opening one fails.
  SnapshotFiles(HostFiles &host, size_t most_bytes)
      : host_(host), most_bytes_(most_bytes) {}

  // The file at a real path, read now if it was not yet; null when it
  // cannot be read, with `problem` saying why (and `too_large` set where
  // that is the reason).
  const FileSnapshot *take(const std::string &path, std::string &problem,
                           bool *too_large = nullptr);
  // Opens of `path` read these bytes from now on.
  void replace(const std::string &path,
               std::shared_ptr<const std::vector<uint8_t>> bytes,
               LocalTime modified);
  // Every path opened through open_read, in order.
  const std::vector<std::string> &opened() const { return opened_; }

  HostFileKind kind(const std::string &path) override;
  bool list(const std::string &dir, std::vector<std::string> &names) override;
  std::unique_ptr<HostFile> open_read(const std::string &path) override;
  std::optional<std::string> real_path(const std::string &path) override;

private:
  HostFiles &host_;
  size_t most_bytes_;
  std::map<std::string, FileSnapshot> files_;
  std::vector<std::string> opened_;
};
