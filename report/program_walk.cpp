#include "report/program_walk.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "report/text_forms.h"

namespace {

using FileId = std::pair<dev_t, ino_t>;
using DirectoryId = FileId;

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

class Walk {
public:
  Walk(std::vector<FoundProgram> &found, const DirectoryProblem &problem)
      : found_(found), directory_problem_(problem) {}

  // A file named on the command line: taken whatever its name. A file
  // reached again, by another path or link, is reported only the first
  // time, so that the totals count it once.
  void file(const std::string &path, const struct stat &info) {
    if (!files_.insert(FileId{info.st_dev, info.st_ino}).second)
      return;
    found_.push_back(
        {path, S_ISREG(info.st_mode) ? "" : kind_problem(info.st_mode)});
  }

  void directory(const std::string &path, const struct stat &info) {
    // A directory met again below itself (a bind mount) is not walked twice.
    const DirectoryId id{info.st_dev, info.st_ino};
    if (!open_.insert(id).second) {
      directory_problem_(path, "a directory inside itself: not searched again");
      return;
    }
    std::vector<std::string> names;
    if (!list(path, names))
      directory_problem_(path, why("cannot read the directory"));
    for (const std::string &name : names)
      entry(joined(path, name), name);
    open_.erase(id);
  }

private:
  bool list(const std::string &path, std::vector<std::string> &names) {
    DIR *stream = ::opendir(path.c_str());
    if (!stream)
      return false;
    errno = 0;
    while (struct dirent *entry = ::readdir(stream)) {
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
        names.push_back(entry->d_name);
      errno = 0;
    }
    const int error = errno;
    ::closedir(stream);
    errno = error;
    std::sort(names.begin(), names.end());
    return error == 0;
  }

  // A directory is walked; a link to one is not followed, so that a
  // walk ends whatever links the tree holds. A program's name that is a
  // link is the program it leads to.
  void entry(const std::string &path, const std::string &name) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (has_exe_suffix(name))
        found_.push_back({path, why("cannot look at it")});
      return;
    }
    if (S_ISDIR(info.st_mode)) {
      directory(path, info);
      return;
    }
    if (!has_exe_suffix(name))
      return;
    if (S_ISLNK(info.st_mode)) {
      if (::stat(path.c_str(), &info) != 0) {
        found_.push_back({path, why("cannot follow the link")});
        return;
      }
      if (S_ISDIR(info.st_mode))
        return;
    }
    file(path, info);
  }

  std::vector<FoundProgram> &found_;
  const DirectoryProblem &directory_problem_;
  std::set<DirectoryId> open_;
  std::set<FileId> files_;
};

} // namespace

bool has_exe_suffix(const std::string &name) {
  if (name.size() < 4)
    return false;
  const char *end = name.c_str() + name.size() - 4;
  return strcasecmp(end, ".exe") == 0;
}

void find_programs(const std::vector<std::string> &paths,
                   std::vector<FoundProgram> &found,
                   const DirectoryProblem &directory_problem) {
  Walk walk(found, directory_problem);
  for (const std::string &path : paths) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      const bool missing = errno == ENOENT || errno == ENOTDIR;
      found.push_back(
          {path, why(missing ? "cannot find it" : "cannot look at it")});
    } else if (S_ISDIR(info.st_mode)) {
      walk.directory(path, info);
    } else {
      walk.file(path, info);
    }
  }
}
