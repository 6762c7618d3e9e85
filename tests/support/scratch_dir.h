// A folder of a test's own under the system's temporary folder ($TMPDIR or
// /tmp): made new, under a name no other test or process has, and removed
// with everything in it when the ScratchDir goes, unless it is kept for a
// failing test to be looked at.
#pragma once

#include <filesystem>
#include <string>

class ScratchDir {
public:
  // "kvnx_<purpose>_" and six random characters; the path is empty where
  // no folder could be made.
  explicit ScratchDir(const std::string &purpose);
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  // Its path, with no symbolic link in it, as the host resolves it.
  const std::filesystem::path &path() const { return path_; }
  std::filesystem::path operator/(const std::string &name) const {
    return path_ / name;
  }
  // Left on disk when the ScratchDir goes.
  void keep() { kept_ = true; }

private:
  std::filesystem::path path_;
  bool kept_ = false;
};

// Removes `path` and everything below it, also where a test took away the
// permissions that a removal needs; links are removed, not followed.
void remove_tree(const std::filesystem::path &path);
