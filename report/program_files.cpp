/*
 * Shows one program at a time, under a fixed directory and alias, to code that asks for files by
 * path. find_program_place follows links to the real file, opens it and keeps its directory open;
 * show() then takes that place over and closes the one before. Paths inside the fixed directory
 * are looked up from the held descriptor, and other paths go on to host_.
 */
#include "report/program_files.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/host/interrupted_calls.h"
#include "platform/host/local_time.h"
#include "platform/host/long_paths.h"
#include "report/alias_file.h"

// The length is given because the name has a NUL inside: "/", the NUL and "program" make 9 bytes,
// and without it the string would end after "/". No POSIX path can hold a NUL, so this directory
// cannot clash with a real one.
const std::string ProgramFiles::directory("/\0program", 9);
const char *const ProgramFiles::alias = "KVNXPROG.EXE";

OpenedProgram::~OpenedProgram() {
  if (fd >= 0)
    ::close(fd);
}

// pread takes the offset with each call and leaves the descriptor's own position alone, so several
// readers can share one opened program.
long OpenedProgram::read_at(uint64_t offset, uint8_t *dest,
                            size_t bytes) const {
  return long(
      uninterrupted([&] { return ::pread(fd, dest, bytes, off_t(offset)); }));
}

// The size is the one found when the file was opened; later growth does not show.
uint64_t OpenedProgram::opened_size() const { return uint64_t(info.st_size); }

LocalTime OpenedProgram::modified_time() const {
  return local_time_of(int64_t(info.st_mtime));
}

// As PosixFiles has it.
bool OpenedProgram::owner_writable() const {
  return (info.st_mode & S_IWUSR) != 0;
}

// Takes ownership of place.dir. The old descriptor is closed first, as the assignment would lose
// its number.
void ProgramFiles::show(ProgramPlace place) {
  if (place_.dir >= 0)
    ::close(place_.dir);
  place_ = std::move(place);
  keep_start();
}

ProgramFiles::~ProgramFiles() { show(ProgramPlace{}); }

// Gives the path relative to the program's directory: "." for the directory itself, "SUB/A.OVL"
// for a file below it, and nothing for a path elsewhere.
std::optional<std::string> ProgramFiles::inside(const std::string &path) const {
  if (path == directory)
    return ".";
  // The size test makes the index valid, and the slash test keeps out a longer name that merely
  // begins with the same bytes.
  if (path.size() <= directory.size() ||
      path.compare(0, directory.size(), directory) != 0 ||
      path[directory.size()] != '/')
    return std::nullopt;
  return path.substr(directory.size() + 1);
}

HostFileKind ProgramFiles::kind(const std::string &path) {
  const auto here = inside(path);
  if (!here)
    return host_.kind(path);
  return *here == alias ? HostFileKind::regular
                        : file_kind_at(place_.dir, *here);
}

bool ProgramFiles::list(const std::string &dir,
                        std::vector<std::string> &names) {
  const auto here = inside(dir);
  if (!here)
    return host_.list(dir, names);
  if (!list_names_at(place_.dir, *here, names))
    return false;
  // The program is an entry of its directory under its alias, so that the
  // alias is the name it is found by, whatever else differs from it only
  // in letter case there.
  if (*here == "." &&
      std::find(names.begin(), names.end(), alias) == names.end())
    names.push_back(alias);
  return true;
}

std::unique_ptr<HostFile> ProgramFiles::open_read(const std::string &path) {
  const auto here = inside(path);
  if (!here)
    return host_.open_read(path);
  // Compared before the disk is asked, so a real file of this name beside the program is hidden by
  // the program. The reader is given the file already open, not a name to open again.
  if (*here == alias)
    return place_.file ? std::make_unique<AliasFile>(place_.file, start_)
                       : nullptr;
  return open_read_at(place_.dir, *here);
}

// A path inside is its own real path, since the host knows no such directory.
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

// readlinkat does not say when it cuts a target short, so a full buffer counts as cut: a target of
// 256 bytes fills the first one and is read again with room for 512.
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
    // A relative target starts from the link's own directory, so that must stay open until the new
    // one has been opened. "../bin/A.EXE" opens "../bin" and leaves "A.EXE" as the name.
    const int dir =
        open_directory(slash == 0 ? "/" : target.substr(0, slash), place.dir);
    // close may change errno, which failed() later turns into the message.
    const int error = errno;
    ::close(place.dir);
    // Stored even when it is -1, so that failed() does not close the old descriptor a second time.
    place.dir = dir;
    errno = error;
    if (dir < 0)
      return false;
  }
  // Without a slash, npos + 1 wraps to 0 and the whole target is the name.
  place.name = target.substr(slash + 1);
  if (place.name.empty())
    place.name = ".";
  return true;
}

// The message is made before close can change errno, and dir becomes -1 so that nobody closes it
// again.
ProgramPlace failed(ProgramPlace &place) {
  place.problem = cannot_open();
  if (place.dir >= 0)
    ::close(place.dir);
  place.dir = -1;
  return place;
}

} // namespace

// On success the caller owns the open dir; on failure dir is -1 and problem says why. Links are
// followed by hand so that dir ends up as the directory of the real file, not that of the link.
ProgramPlace find_program_place(const std::string &path) {
  ProgramPlace place;
  place.dir = open_parent(path, place.name);
  if (place.dir < 0)
    return failed(place);
  for (int links = 0;; ++links) {
    struct stat info {};
    // A failure here also ends the loop, and the open below then reports the error.
    if (::fstatat(place.dir, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) !=
            0 ||
        !S_ISLNK(info.st_mode))
      break;
    // Set beforehand for the case where the limit is reached and no call has failed. Forty links
    // are followed; a forty-first gives this error.
    errno = ELOOP;
    if (links == most_links || !follow_link(place))
      return failed(place);
  }
  // The report itself opens the file, so that one it cannot open is said
  // plainly, before the program is asked to. O_NONBLOCK keeps a FIFO
  // swapped in since the walk from holding the open.
  auto file = std::make_shared<OpenedProgram>();
  file->fd = ::openat(place.dir, place.name.c_str(),
                      O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // fstat asks about the opened file, not the name, so the check below holds for the very file
  // that will be read.
  if (file->fd < 0 || ::fstat(file->fd, &file->info) != 0)
    return failed(place);
  // Opening a directory for reading succeeds, so this is where one is turned away.
  if (!S_ISREG(file->info.st_mode)) {
    errno = EINVAL;
    place.problem = "cannot open: not a regular file";
    ::close(place.dir);
    place.dir = -1;
    return place;
  }
  place.file = std::move(file);
  return place;
}
