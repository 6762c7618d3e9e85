#include "tests/support/fat_volume.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "tests/support/file_contents.h"
#include "tests/support/shell_run.h"

namespace fs = std::filesystem;

namespace {

// 32 MiB: FAT16, room for any program of the corpus with its overlays and
// the packer's copies of them.
constexpr const char *image_kib = "32768";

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

FatVolume::FatVolume() {
  if (!mount())
    root_.clear();
}

bool FatVolume::mount() {
  if (scratch_.path().empty()) {
    missing_ = "no scratch folder for the FAT image";
    return false;
  }
  const std::string mkfs = tool_path("mkfs.fat");
  const std::string fusefat = tool_path("fusefat");
  if (::access("/dev/fuse", R_OK | W_OK) != 0)
    missing_ = "no usable /dev/fuse to mount a FAT image on";
  else if (mkfs.empty())
    missing_ = "no mkfs.fat (dosfstools) to make a FAT image";
  else if (fusefat.empty())
    missing_ = "no fusefat to mount a FAT image";
  else if (unmount_tool().empty())
    missing_ = "no fusermount to unmount a FAT image";
  if (!missing_.empty())
    return false;
  const fs::path image = scratch_ / "volume.img";
  root_ = scratch_ / "volume";
  std::error_code error;
  fs::create_directory(root_, error);
  const ShellRun made = run_shell(shell_word(mkfs) + " -C " +
                                  shell_word(image.string()) + " " + image_kib);
  if (made.code != 0) {
    missing_ = "mkfs.fat could not make a FAT image: " + made.out;
    return false;
  }
  // fusefat stays behind as the volume's server: its output goes to a file,
  // or reading it would wait for the server to end.
  const fs::path log = scratch_ / "fusefat.log";
  const ShellRun ran = run_shell(
      shell_word(fusefat) + " -o rw+ " + shell_word(image.string()) + " " +
      shell_word(root_.string()) + " >" + shell_word(log.string()) + " 2>&1");
  mounted_ = !same_device(root_, scratch_.path());
  if (ran.code != 0 || !mounted_) {
    missing_ = "fusefat could not mount a FAT image: " + file_text(log);
    return false;
  }
  return true;
}

FatVolume::~FatVolume() {
  if (!mounted_)
    return;
  const std::string tool = shell_word(unmount_tool());
  const std::string where = shell_word(root_.string());
  if (run_shell(tool + " -u " + where).code != 0)
    run_shell(tool + " -u -z " + where);
  // A volume still mounted is not walked into to remove the folder.
  if (!same_device(root_, scratch_.path()))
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
