// A FAT volume for the tests that must see what programs meet on one: a
// small image made in a scratch folder and mounted beside it, writable,
// through FUSE. Such a volume ignores letter case ("esto.exe" and
// "ESTO.EXE" are one file) and takes no hard links.
// - FAT (FAT16): made with mkfs.fat, mounted with fusefat; it keeps no
//   permission bits, and setting them fails.
// - exFAT: made with mkfs.exfat, mounted with exfat-fuse over a loop
//   device, which only root can set up; setting permission bits succeeds
//   and changes nothing.
// It is unmounted, and the folder removed, when the FatVolume goes. Where a
// tool or /dev/fuse is missing, or the mount fails, there is no volume and
// missing() says why, for the test to skip with.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/scratch_dir.h"

enum class FatKind { fat, exfat };

class FatVolume {
public:
  explicit FatVolume(FatKind kind = FatKind::fat);
  ~FatVolume();
  FatVolume(const FatVolume &) = delete;
  FatVolume &operator=(const FatVolume &) = delete;

  // "" when the volume is mounted, else the reason there is none.
  const std::string &missing() const { return missing_; }
  // The folder the volume is mounted on: its root directory.
  const std::filesystem::path &root() const { return root_; }
  std::filesystem::path operator/(const std::string &name) const {
    return root_ / name;
  }
  // Copies a host file onto the volume as `name`, relative to its root,
  // making the folders on the way; false where it cannot. (A plain copy:
  // copying the permission bits too fails on FAT.)
  bool copy_in(const std::filesystem::path &from, const std::string &name);

private:
  bool mount(FatKind kind);
  bool make_image(FatKind kind, const std::filesystem::path &image);
  bool attach(FatKind kind, const std::filesystem::path &image);

  ScratchDir scratch_{"fat"};
  std::filesystem::path root_;
  std::string missing_;
  std::string loop_device_; // exFAT's, while attached
  bool mounted_ = false;
};
