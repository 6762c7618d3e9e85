// An in-memory tree of host files for tests: regular files with their bytes,
// modification time and read-only mark, directories, FIFOs that must be
// refused, and symbolic links, followed as the host follows them. Paths are
// absolute host paths; parent directories exist implicitly.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/emulated_pc/host_io.h"

// 25 March 1990, 12:00:00 UTC.
constexpr int64_t default_file_mtime = 638366400;

class MemoryFiles final : public HostFiles {
public:
  MemoryFiles &add(const std::string &path, std::vector<uint8_t> bytes,
                   int64_t mtime = default_file_mtime, bool read_only = false);
  MemoryFiles &add(const std::string &path, const std::string &text,
                   int64_t mtime = default_file_mtime, bool read_only = false);
  MemoryFiles &add_fifo(const std::string &path);
  MemoryFiles &add_dir(const std::string &path);
  // A symbolic link at `path` holding `target`, relative to the link's
  // directory unless it starts with '/'.
  MemoryFiles &add_link(const std::string &path, const std::string &target);
  // From now on lookups ignore letter case, as on a FAT volume: every
  // spelling of a name finds the one entry, which keeps the spelling it
  // was added with, and real_path() keeps the spelling it is given.
  MemoryFiles &ignore_letter_case();

  std::optional<std::string> real_path(const std::string &path) override;

  HostFileKind kind(const std::string &path) override;
  bool list(const std::string &dir, std::vector<std::string> &names) override;
  std::unique_ptr<HostFile> open_read(const std::string &path) override;

  struct Node {
    HostFileKind kind = HostFileKind::regular;
    bool fifo = false;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    int64_t mtime = default_file_mtime;
    bool read_only = false;
    std::optional<std::string> link; // the target of a symbolic link
  };
  // Every file and directory by its path, for a test that lays the tree
  // out as real files.
  const std::map<std::string, Node> &nodes() const { return nodes_; }

private:
  MemoryFiles &put(const std::string &path, Node node);
  void add_parents(const std::string &path);
  const Node *node_at(const std::string &key) const;
  bool same_key(const std::string &a, const std::string &b) const;
  const Node *node_of(const std::string &path); // links followed
  std::map<std::string, Node> nodes_;
  bool ignores_case_ = false;
};
