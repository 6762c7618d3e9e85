#include "tests/support/fat_volume.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "tests/support/file_contents.h"
#include "tests/support/shell_run.h"

namespace fs = std::filesystem;

namespace {

// 32 MiB (FAT16 as FAT): room for any program of the corpus with its overlays
// and the packer's copies of them.
constexpr uintmax_t image_kib = 32768;

std::string shell_word(const std::string &text) {
  std::string word = "'";
  for (char c : text)
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// The tool on PATH or in the system's own folders, which a user's PATH
// may lack (mkfs.fat lives in /usr/sbin); "" where it is nowhere.
std::string tool_path(const std::string &tool) {
  const char *path = getenv("PATH");
  std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/sbin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos)
      end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0)
      return dir + "/" + tool;
    start = end + 1;
  }
  return "";
}

bool same_device(const fs::path &a, const fs::path &b) {
  struct stat one {
  }, other{};
  return ::stat(a.c_str(), &one) == 0 && ::stat(b.c_str(), &other) == 0 &&
         one.st_dev == other.st_dev;
}

std::string unmount_tool() {
  const std::string tool = tool_path("fusermount");
  return tool.empty() ? tool_path("fusermount3") : tool;
}

} // namespace

FatVolume::FatVolume(FatKind kind) {
  // A volume that is mounted after all is unmounted at the end.
  if (!mount(kind) && !mounted_)
    root_.clear();
}

bool FatVolume::mount(FatKind kind) {
  const bool fat = kind == FatKind::fat;
  const std::string server = tool_path(fat ? "fusefat" : "mount.exfat-fuse");
  if (scratch_.path().empty())
    missing_ = "no scratch folder for the image";
  else if (::access("/dev/fuse", R_OK | W_OK) != 0)
    missing_ = "no usable /dev/fuse to mount an image on";
  else if (server.empty())
    missing_ = fat ? "no fusefat to mount a FAT image"
                   : "no mount.exfat-fuse (exfat-fuse) to mount an exFAT image";
  else if (unmount_tool().empty())
    missing_ = "no fusermount to unmount the image";
  else if (!fat && (::geteuid() != 0 || tool_path("losetup").empty()))
    missing_ = "an exFAT image is mounted over a loop device, which only "
               "root sets up (with losetup)";
  if (!missing_.empty())
    return false;
  const fs::path image = scratch_ / "volume.img";
  root_ = scratch_ / "volume";
  std::error_code error;
  fs::create_directory(root_, error);
  if (!make_image(kind, image) || !attach(kind, image))
    return false;
  // The server stays behind: its output goes to a file, or reading it
  // would wait for the server to end.
  const fs::path log = scratch_ / "mount.log";
  const std::string source = fat ? image.string() : loop_device_;
  const ShellRun ran = run_shell(
      shell_word(server) + (fat ? " -o rw+ " : " ") + shell_word(source) + " " +
      shell_word(root_.string()) + " >" + shell_word(log.string()) + " 2>&1");
  mounted_ = !same_device(root_, scratch_.path());
  if (ran.code != 0 || !mounted_) {
    missing_ = "the image could not be mounted: " + file_text(log);
    return false;
  }
  return true;
}

bool FatVolume::make_image(FatKind kind, const fs::path &image) {
  const bool fat = kind == FatKind::fat;
  const std::string make = tool_path(fat ? "mkfs.fat" : "mkfs.exfat");
  if (make.empty()) {
    missing_ = fat ? "no mkfs.fat (dosfstools) to make a FAT image"
                   : "no mkfs.exfat (exfatprogs) to make an exFAT image";
    return false;
  }
  // mkfs.fat makes the image itself; mkfs.exfat wants one of its size.
  std::error_code error;
  if (!fat) {
    if (write_file(image, std::string()))
      fs::resize_file(image, image_kib * 1024, error);
    if (error || !fs::exists(image)) {
      missing_ = "no room for the image";
      return false;
    }
  }
  const std::string size = fat ? " " + std::to_string(image_kib) : "";
  const ShellRun made = run_shell(shell_word(make) + (fat ? " -C " : " ") +
                                  shell_word(image.string()) + size);
  if (made.code != 0) {
    missing_ = "the image could not be made: " + made.out;
    return false;
  }
  return true;
}

// exFAT's server wants a block device: a loop device over the image.
bool FatVolume::attach(FatKind kind, const fs::path &image) {
  if (kind == FatKind::fat)
    return true;
  const ShellRun attached =
      run_shell(shell_word(tool_path("losetup")) + " -f --show " +
                shell_word(image.string()));
  std::string device = attached.out;
  while (!device.empty() && (device.back() == '\n' || device.back() == ' '))
    device.pop_back();
  if (attached.code != 0 || device.rfind("/dev/", 0) != 0) {
    missing_ = "no loop device for the image: " + attached.out;
    return false;
  }
  loop_device_ = device;
  return true;
}

FatVolume::~FatVolume() {
  if (mounted_) {
    const std::string tool = shell_word(unmount_tool());
    const std::string where = shell_word(root_.string());
    if (run_shell(tool + " -u " + where).code != 0)
      run_shell(tool + " -u -z " + where);
  }
  if (!loop_device_.empty())
    run_shell(shell_word(tool_path("losetup")) + " -d " +
              shell_word(loop_device_));
  // A volume still mounted is not walked into to remove the folder.
  if (mounted_ && !same_device(root_, scratch_.path()))
    scratch_.keep();
}

bool FatVolume::copy_in(const fs::path &from, const std::string &name) {
  if (root_.empty())
    return false;
  const fs::path to = root_ / name;
  std::error_code error;
  fs::create_directories(to.parent_path(), error);
  const std::vector<uint8_t> bytes = file_bytes(from);
  return !bytes.empty() && write_file(to, bytes);
}
