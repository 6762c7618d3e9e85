#include "report/program_walk.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <utility>

#include "platform/host/long_paths.h"

namespace {

using FileId = std::pair<dev_t, ino_t>;

FileId id_of(const struct stat &info) { return {info.st_dev, info.st_ino}; }

std::string why(const char *what) {
  return std::string(what) + ": " + strerror(errno);
}

std::string kind_problem(mode_t mode) {
  if (S_ISFIFO(mode))
    return "not a regular file: a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode))
    return "not a regular file: a device";
  if (S_ISSOCK(mode))
    return "not a regular file: a socket";
  return "not a regular file";
}

std::string joined(const std::string &dir, const std::string &name) {
  return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

struct Entry {
  std::string name;
  unsigned char type; // d_type: DT_UNKNOWN where the file system does not say
  bool operator<(const Entry &other) const { return name < other.name; }
};

// The names of an open directory, sorted; false when it could not be read
// to its end (the names read so far are kept).
bool read_entries(int fd, std::vector<Entry> &entries) {
  const int copy = ::dup(fd); // closedir closes the descriptor it is given
  DIR *stream = copy < 0 ? nullptr : ::fdopendir(copy);
  if (!stream) {
    if (copy >= 0)
      ::close(copy);
    return false;
  }
  errno = 0;
  while (struct dirent *entry = ::readdir(stream)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
      entries.push_back(Entry{entry->d_name, entry->d_type});
    errno = 0;
  }
  const int error = errno;
  ::closedir(stream);
  std::sort(entries.begin(), entries.end());
  errno = error;
  return error == 0;
}

// A directory being searched. Only the last few levels keep their
// descriptor open, so the depth of a tree is bounded by nothing but
// memory; a level above them is opened again through ".." from the level
// below, and must be the same directory.
struct Level {
  int fd;
  FileId id;
  std::vector<Entry> entries;
  size_t next = 0;
  size_t path_length; // of the directory's path, in the walk's path
};

constexpr size_t levels_held_open = 32;

class Walk {
public:
  Walk(std::vector<FoundProgram> &found, const DirectoryProblem &problem,
       const WalkRules &rules)
      : found_(found), directory_problem_(problem), rules_(rules) {}

  size_t same_file_paths() const { return same_file_paths_; }

  // A file named on the command line: taken whatever its name. A file
  // reached again, by another path or link, is reported only the first
  // time, so that the totals count it once.
  void file(const std::string &path, const struct stat &info) {
    if (!files_.insert(id_of(info)).second) {
      ++same_file_paths_;
      return;
    }
    if (S_ISREG(info.st_mode))
      found_.push_back({path, "", ErrorReason::none, uint64_t(info.st_size)});
    else
      found_.push_back(
          {path, kind_problem(info.st_mode), ErrorReason::not_regular});
  }

  void tree(const std::string &path) {
    if (rules_.max_depth == 0u)
      return;
    path_ = path;
    const int fd = open_directory(path);
    if (fd < 0) {
      directory_problem_(path, why("cannot read the directory"));
      return;
    }
    enter(fd);
    while (!levels_.empty()) {
      Level &level = levels_.back();
      if (level.next == level.entries.size()) {
        leave();
        continue;
      }
      const Entry entry = level.entries[level.next++];
      path_.resize(level.path_length);
      path_ = joined(path_, entry.name);
      visit(level, entry);
    }
  }

private:
  // Takes an opened directory as the deepest level.
  void enter(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !open_.insert(id_of(info)).second) {
      // A directory met again below itself (a bind mount) is not searched
      // twice, so that the walk ends.
      directory_problem_(path_,
                         "a directory inside itself: not searched again");
      ::close(fd);
      return;
    }
    if (levels_.size() >= levels_held_open) {
      Level &far_up = levels_[levels_.size() - levels_held_open];
      if (far_up.fd >= 0)
        ::close(far_up.fd);
      far_up.fd = -1;
    }
    levels_.push_back(Level{fd, id_of(info), {}, 0, path_.size()});
    if (!read_entries(fd, levels_.back().entries))
      directory_problem_(path_, why("cannot read the directory"));
  }

  void leave() {
    Level done = std::move(levels_.back());
    levels_.pop_back();
    open_.erase(done.id);
    if (!levels_.empty() && levels_.back().fd < 0)
      reopen(levels_.back(), done.fd);
    ::close(done.fd);
  }

  // The level above `below`, opened again. Should it have moved meanwhile,
  // the rest of this PATH is not searched.
  void reopen(Level &level, int below) {
    level.fd = ::openat(below, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    if (level.fd >= 0 && ::fstat(level.fd, &info) == 0 &&
        id_of(info) == level.id)
      return;
    path_.resize(level.path_length);
    directory_problem_(path_, "moved during the search: not searched further");
    if (level.fd >= 0)
      ::close(level.fd);
    level.fd = -1;
    for (Level &up : levels_)
      if (up.fd >= 0 && &up != &level)
        ::close(up.fd);
    levels_.clear();
    open_.clear();
  }

  // A directory is searched; a link to one is not followed, so that a
  // walk ends whatever links the tree holds. A program's name that is a
  // link is the program it leads to. Only the names that end in .EXE and
  // the directories are looked at.
  void visit(const Level &level, const Entry &entry) {
    const bool exe = has_exe_suffix(entry.name);
    if (!exe && entry.type != DT_DIR && entry.type != DT_UNKNOWN)
      return;
    if (excluded(entry.name))
      return;
    const char *name = entry.name.c_str();
    struct stat info {};
    if (::fstatat(level.fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (exe)
        found_.push_back(
            {path_, why("cannot look at it"), ErrorReason::unreadable});
      return;
    }
    if (S_ISDIR(info.st_mode)) {
      // The deepest level searched: its directories are not entered.
      if (rules_.max_depth && levels_.size() >= *rules_.max_depth)
        return;
      const int fd = ::openat(level.fd, name,
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0)
        directory_problem_(path_, why("cannot read the directory"));
      else
        enter(fd);
      return;
    }
    if (!exe)
      return;
    if (S_ISLNK(info.st_mode)) {
      if (::fstatat(level.fd, name, &info, 0) != 0) {
        found_.push_back(
            {path_, why("cannot follow the link"), ErrorReason::unreadable});
        return;
      }
      if (S_ISDIR(info.st_mode))
        return;
    }
    file(path_, info);
  }

  bool excluded(const std::string &name) const {
    for (const std::string &glob : rules_.excludes)
      if (::fnmatch(glob.c_str(), name.c_str(), 0) == 0)
        return true;
    return false;
  }

  std::vector<FoundProgram> &found_;
  const DirectoryProblem &directory_problem_;
  const WalkRules &rules_;
  size_t same_file_paths_ = 0;
  std::vector<Level> levels_;
  std::string path_; // of the entry being looked at
  std::set<FileId> open_;
  std::set<FileId> files_;
};

} // namespace

bool has_exe_suffix(const std::string &name) {
  if (name.size() < 4)
    return false;
  const char *end = name.c_str() + name.size() - 4;
  return strcasecmp(end, ".exe") == 0;
}

size_t find_programs(const std::vector<std::string> &paths,
                     std::vector<FoundProgram> &found,
                     const DirectoryProblem &directory_problem,
                     const WalkRules &rules) {
  Walk walk(found, directory_problem, rules);
  for (const std::string &path : paths) {
    struct stat info {};
    if (!stat_any_length(path, info)) {
      if (errno == ENOENT || errno == ENOTDIR)
        found.push_back({path, why("cannot find it"), ErrorReason::not_found});
      else
        found.push_back(
            {path, why("cannot look at it"), ErrorReason::unreadable});
    } else if (S_ISDIR(info.st_mode)) {
      walk.tree(path);
    } else {
      walk.file(path, info);
    }
  }
  return walk.same_file_paths();
}
