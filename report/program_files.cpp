#include "report/program_files.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "report/long_paths.h"

const std::string ProgramFiles::directory("/\0program", 9);
const char *const ProgramFiles::alias = "KVNXPROG.EXE";

ProgramFiles::ProgramFiles(int dir, std::string name)
    : dir_(dir), name_(std::move(name)) {}

ProgramFiles::~ProgramFiles() { ::close(dir_); }

std::optional<std::string> ProgramFiles::inside(const std::string &path) const {
  if (path == directory)
    return ".";
  if (path.size() <= directory.size() ||
      path.compare(0, directory.size(), directory) != 0 ||
      path[directory.size()] != '/')
    return std::nullopt;
  const std::string rest = path.substr(directory.size() + 1);
  return rest == alias ? name_ : rest;
}

HostFileKind ProgramFiles::kind(const std::string &path) {
  const auto here = inside(path);
  return here ? file_kind_at(dir_, *here) : host_.kind(path);
}

bool ProgramFiles::list(const std::string &dir,
                        std::vector<std::string> &names) {
  const auto here = inside(dir);
  return here ? list_names_at(dir_, *here, names) : host_.list(dir, names);
}

std::unique_ptr<HostFile> ProgramFiles::open_read(const std::string &path) {
  const auto here = inside(path);
  return here ? open_read_at(dir_, *here) : host_.open_read(path);
}

std::optional<std::string> ProgramFiles::real_path(const std::string &path) {
  return inside(path) ? std::optional<std::string>(path)
                      : host_.real_path(path);
}

namespace {

// As many links as the host follows in a path before it gives up.
constexpr int most_links = 40;

std::string cannot_open() {
  return std::string("cannot open: ") + strerror(errno);
}

bool read_link(int dir, const std::string &name, std::string &target) {
  for (size_t room = 256;; room *= 2) {
    target.resize(room);
    const ssize_t got = ::readlinkat(dir, name.c_str(), target.data(), room);
    if (got < 0)
      return false;
    if (size_t(got) < room) {
      target.resize(size_t(got));
      return true;
    }
  }
}

// Follows the link `place.name` in `place.dir` one step.
bool follow_link(ProgramPlace &place) {
  std::string target;
  if (!read_link(place.dir, place.name, target))
    return false;
  const size_t slash = target.rfind('/');
  if (slash != std::string::npos) {
    const int dir =
        open_directory(slash == 0 ? "/" : target.substr(0, slash), place.dir);
    const int error = errno;
    ::close(place.dir);
    place.dir = dir;
    errno = error;
    if (dir < 0)
      return false;
  }
  place.name = target.substr(slash + 1);
  if (place.name.empty())
    place.name = ".";
  return true;
}

ProgramPlace failed(ProgramPlace &place) {
  place.problem = cannot_open();
  if (place.dir >= 0)
    ::close(place.dir);
  place.dir = -1;
  return place;
}

} // namespace

ProgramPlace find_program_place(const std::string &path) {
  ProgramPlace place;
  place.dir = open_parent(path, place.name);
  if (place.dir < 0)
    return failed(place);
  for (int links = 0;; ++links) {
    struct stat info {};
    if (::fstatat(place.dir, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) !=
            0 ||
        !S_ISLNK(info.st_mode))
      break;
    errno = ELOOP;
    if (links == most_links || !follow_link(place))
      return failed(place);
  }
  // The report itself opens the file first, so that one it cannot open is
  // said plainly, before the program is asked to.
  const int fd = ::openat(place.dir, place.name.c_str(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return failed(place);
  ::close(fd);
  return place;
}
