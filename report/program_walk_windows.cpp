// The walk of program_walk.h on Windows. A directory is listed with the
// system's own search; a link or junction to a directory is not followed,
// so that a walk ends whatever links the tree holds, and a file reached
// again (a hard link) is reported once. Paths are joined with "\", as the
// user writes them.
#include <errno.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "platform/host/host_files.h"
#include "platform/host/windows_directory.h"
#include "platform/host/windows_paths.h"
#include "report/program_walk.h"

namespace {

// The volume and the file's number on it.
using FileId = std::tuple<DWORD, DWORD, DWORD>;

std::string why(const char *what, DWORD error) {
  errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
              ? ENOENT
          : error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION
              ? EACCES
              : EIO;
  return std::string(what) + ": " + strerror(errno);
}

std::string joined(const std::string &dir, const std::string &name) {
  return !dir.empty() && (dir.back() == '\\' || dir.back() == '/')
             ? dir + name
             : dir + "\\" + name;
}

std::optional<std::wstring> native_of(const std::string &path) {
  return system_path(absolute_host_path(path, host_current_dir()));
}

// The file's identity and size, links followed; false when it cannot be
// opened.
bool identity_of(const std::wstring &native, FileId &id, bool &directory,
                 DWORD &error, uint64_t *bytes = nullptr) {
  HANDLE handle = CreateFileW(
      native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(handle, &info);
  error = ok ? 0 : GetLastError();
  CloseHandle(handle);
  id = FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh,
              info.nFileIndexLow};
  directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (bytes)
    *bytes = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  return ok;
}

using Entry = WindowsEntry;

bool by_name(const Entry &a, const Entry &b) { return a.name < b.name; }

// Whether `name` matches `glob` as fnmatch with no flags matches it: "*",
// "?", "[...]" with "!" or "^" and ranges, and "\" taking the next
// character as itself, letter case counting.
bool glob_matches(const char *glob, const char *name) {
  for (; *glob; ++glob, ++name) {
    if (*glob == '*') {
      while (glob[1] == '*')
        ++glob;
      for (const char *rest = name;; ++rest) {
        if (glob_matches(glob + 1, rest))
          return true;
        if (!*rest)
          return false;
      }
    }
    if (!*name)
      return false;
    if (*glob == '?')
      continue;
    if (*glob == '[') {
      const char *at = glob + 1;
      const bool negated = *at == '!' || *at == '^';
      at += negated;
      bool in = false;
      bool first = true;
      for (; *at && (first || *at != ']'); ++at, first = false) {
        const char low = *at;
        char high = low;
        if (at[1] == '-' && at[2] && at[2] != ']') {
          high = at[2];
          at += 2;
        }
        in = in || (*name >= low && *name <= high);
      }
      if (*at == ']') {
        if (in == negated)
          return false;
        glob = at;
        continue;
      }
      // No closing bracket: the "[" is itself.
    }
    if (*glob == '\\' && glob[1])
      ++glob;
    if (*glob != *name)
      return false;
  }
  return !*name;
}

class Walk {
public:
  Walk(std::vector<FoundProgram> &found, const DirectoryProblem &problem,
       const WalkRules &rules)
      : found_(found), directory_problem_(problem), rules_(rules) {}

  size_t same_file_paths() const { return same_file_paths_; }

  // A file named on the command line, or found: reported the first time it
  // is reached, so that the totals count it once.
  void file(const std::string &path, const FileId &id, uint64_t bytes) {
    if (files_.insert(id).second)
      found_.push_back({path, "", ErrorReason::none, bytes});
    else
      ++same_file_paths_;
  }

  // `depth` is the levels searched down to this directory, itself one.
  void tree(const std::string &path, const FileId &id, unsigned depth = 1) {
    if (rules_.max_depth == 0u)
      return;
    if (!open_.insert(id).second) {
      directory_problem_(path, "a directory inside itself: not searched again");
      return;
    }
    std::vector<Entry> entries;
    DWORD error = 0;
    if (!read_entries(path, entries, error))
      directory_problem_(path, why("cannot read the directory", error));
    for (const Entry &entry : entries)
      visit(joined(path, entry.name), entry, depth);
    open_.erase(id);
  }

private:
  // The system's error is kept in `error` as it comes: freeing the
  // strings on the way back may change it.
  bool read_entries(const std::string &path, std::vector<Entry> &entries,
                    DWORD &error) {
    std::optional<std::wstring> native = native_of(path);
    if (!native) {
      error = ERROR_PATH_NOT_FOUND;
      return false;
    }
    error = read_windows_directory(*native, entries);
    std::sort(entries.begin(), entries.end(), by_name);
    return error == ERROR_SUCCESS;
  }

  void visit(const std::string &path, const Entry &entry, unsigned depth) {
    const bool exe = has_exe_suffix(entry.name);
    const bool link = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool is_directory =
        (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if ((!exe && !is_directory) || excluded(entry.name))
      return;
    if (is_directory) {
      // The deepest level searched: its directories are not entered.
      if (link || (rules_.max_depth && depth >= *rules_.max_depth))
        return;
      FileId id;
      bool directory = false;
      DWORD error = 0;
      std::optional<std::wstring> native = native_of(path);
      if (!native || !identity_of(*native, id, directory, error))
        directory_problem_(path, why("cannot read the directory", error));
      else
        tree(path, id, depth + 1);
      return;
    }
    if (!exe)
      return;
    FileId id;
    bool directory = false;
    DWORD error = 0;
    uint64_t bytes = 0;
    std::optional<std::wstring> native = native_of(path);
    if (!native || !identity_of(*native, id, directory, error, &bytes)) {
      found_.push_back(
          {path,
           why(link ? "cannot follow the link" : "cannot look at it", error),
           ErrorReason::unreadable});
      return;
    }
    if (!directory)
      file(path, id, bytes);
  }

  bool excluded(const std::string &name) const {
    for (const std::string &glob : rules_.excludes)
      if (glob_matches(glob.c_str(), name.c_str()))
        return true;
    return false;
  }

  std::vector<FoundProgram> &found_;
  const DirectoryProblem &directory_problem_;
  const WalkRules &rules_;
  size_t same_file_paths_ = 0;
  std::set<FileId> open_;
  std::set<FileId> files_;
};

} // namespace

bool has_exe_suffix(const std::string &name) {
  if (name.size() < 4)
    return false;
  const char *end = name.c_str() + name.size() - 4;
  return _stricmp(end, ".exe") == 0;
}

size_t find_programs(const std::vector<std::string> &paths,
                     std::vector<FoundProgram> &found,
                     const DirectoryProblem &directory_problem,
                     const WalkRules &rules) {
  Walk walk(found, directory_problem, rules);
  for (const std::string &path : paths) {
    std::optional<std::wstring> native = native_of(path);
    FileId id;
    bool directory = false;
    DWORD error = ERROR_FILE_NOT_FOUND;
    uint64_t bytes = 0;
    if (reserved_device_name(path)) {
      found.push_back({path,
                       "not a regular file: a name Windows keeps for a device",
                       ErrorReason::not_regular});
    } else if (!native || !identity_of(*native, id, directory, error, &bytes)) {
      const bool missing =
          error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
          error == ERROR_INVALID_NAME || error == ERROR_DIRECTORY;
      found.push_back(
          {path,
           why(missing ? "cannot find it" : "cannot look at it",
               missing ? ERROR_FILE_NOT_FOUND : error),
           missing ? ErrorReason::not_found : ErrorReason::unreadable});
    } else if (directory) {
      walk.tree(path, id);
    } else {
      walk.file(path, id, bytes);
    }
  }
  return walk.same_file_paths();
}
