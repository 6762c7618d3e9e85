/*
 * Puts a set of files on disk so that they change together or go back. Each file is first written
 * whole to a temporary file beside its target; names change only once all temporary files are
 * ready. A failure takes the files already placed back in reverse order, then deletes the
 * temporary files left over. TempFile carries the state between these phases: its path says what
 * to delete, its placed flag what to spare.
 */
#include "pack/file_writes.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

namespace {

std::string folder_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Uses lstat, so a dangling symbolic link counts as existing. An error other than ENOENT also
// counts, which makes callers refuse a name they cannot check.
bool exists(const std::string &path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0 || errno != ENOENT;
}

std::string failure(const std::string &what, const std::string &path) {
  return what + " " + path + ": " + strerror(errno);
}

// One write may take fewer bytes than asked, so the loop goes on from where it stopped; an
// interrupted call is repeated.
bool write_whole(int fd, const std::vector<uint8_t> &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
      return false;
    done += size_t(wrote);
  }
  return true;
}

// The signals that would end the command in the middle of its writes:
// held back until the files stand whole one way or the other.
class HeldSignals {
public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
      sigaddset(&held, signal);
    // The earlier mask is kept so that the destructor restores exactly that; a signal that arrived
    // meanwhile is delivered then.
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

private:
  sigset_t before_;
};

struct TempFile {
  std::string path;
  bool placed = false;
};

// The packed bytes in a new file beside the target, flushed, with the
// original's mode (and modification time, if kept).
bool write_temp(const PlannedWrite &write, bool keep_time, TempFile &temp,
                std::string &problem) {
  struct stat original;
  if (::stat(write.original.c_str(), &original) != 0) {
    problem = failure("cannot read", write.original);
    return false;
  }
  std::string pattern = folder_of(write.target) + "/." + base_of(write.target) +
                        ".kvnx-pack-XXXXXX";
  // Fills in the X's of the pattern itself. Sharing the target's folder lets the later link or
  // rename stay within one file system.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    problem = failure("cannot write in", folder_of(write.target));
    return false;
  }
  // Recorded before any write can fail, so that the clean-up in write_packed finds the file.
  temp.path = pattern;
  const timespec times[2] = {{0, UTIME_NOW}, original.st_mtim};
  // The order matters: writing changes the modification time and may clear set-ID bits, so mode
  // and time follow the bytes, and the flush comes last.
  const bool ok = write_whole(fd, *write.bytes) &&
                  ::fchmod(fd, original.st_mode & 07777) == 0 &&
                  (!keep_time || ::futimens(fd, times) == 0) &&
                  ::fsync(fd) == 0;
  if (!ok)
    problem = failure("cannot write", temp.path);
  // Closes the file after a failed write too, but keeps the first problem's message.
  if (::close(fd) != 0 && ok) {
    problem = failure("cannot write", temp.path);
    return false;
  }
  return ok;
}

bool links_unsupported(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == EXDEV ||
         error == EMLINK || error == ENOSYS;
}

// A new name for an existing file without replacing anything there: a
// hard link, or where the file system has none, a rename after a look.
bool new_name(const std::string &from, const std::string &to) {
  if (::link(from.c_str(), to.c_str()) == 0)
    return true;
  // EEXIST is not among these errors, so a name already taken ends here without a rename.
  if (!links_unsupported(errno) || exists(to))
    return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// One packed file into place. In place, the original is first kept under
// its new name; with an output, nothing that exists is replaced.
bool place(const PlannedWrite &write, TempFile &temp, std::string &problem) {
  if (write.keep_as.empty()) {
    if (!new_name(temp.path, write.target)) {
      problem = failure("cannot create", write.target);
      return false;
    }
    ::unlink(temp.path.c_str());
    temp.placed = true;
    return true;
  }
  if (!new_name(write.target, write.keep_as)) {
    problem = failure("cannot keep the original as", write.keep_as);
    return false;
  }
  if (::rename(temp.path.c_str(), write.target.c_str()) != 0) {
    problem = failure("cannot replace", write.target);
    // Tells which way new_name went: after a hard link the target still stands and only the extra
    // name goes; after a rename the target is missing and the original moves back.
    if (!exists(write.target))
      ::rename(write.keep_as.c_str(), write.target.c_str());
    else
      ::unlink(write.keep_as.c_str());
    return false;
  }
  temp.placed = true;
  return true;
}

// Takes a placed file back: the original returns to its name.
void take_back(const PlannedWrite &write) {
  if (write.keep_as.empty())
    ::unlink(write.target.c_str());
  else
    ::rename(write.keep_as.c_str(), write.target.c_str());
}

void sync_folder(const std::string &path) {
  const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// With keep_as set, the target is expected to exist, so only the name for the original must be
// free.
std::string refused_name(const PlannedWrite &write) {
  const std::string &name =
      write.keep_as.empty() ? write.target : write.keep_as;
  return exists(name) ? name + " already exists" : "";
}

std::string first_refusal(const std::vector<PlannedWrite> &plan) {
  std::set<std::string> names;
  for (const PlannedWrite &write : plan) {
    const std::string refusal = refused_name(write);
    if (!refusal.empty())
      return refusal;
    for (const std::string &name : {write.target, write.keep_as})
      if (!name.empty() && !names.insert(name).second)
        return name + " would be written twice";
  }
  return "";
}

} // namespace

std::string with_extension(const std::string &path,
                           const std::string &extension) {
  const size_t slash = path.rfind('/');
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  std::string stem = path;
  bool lower = false;
  // A dot in a folder's name or at the start of the file name begins no extension: the new one is
  // then added to the whole path. The extension passed in brings its own dot.
  if (dot != std::string::npos && dot > name) {
    stem = path.substr(0, dot);
    const std::string own = path.substr(dot + 1);
    // The case follows the old extension: with ".BAK", "game.exe" gives "game.bak" and "GAME.EXE"
    // gives "GAME.BAK".
    lower = !own.empty() && own.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") ==
                                std::string::npos;
  }
  std::string added = extension;
  if (lower)
    for (char &c : added)
      c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return stem + added;
}

WriteResult write_packed(const std::vector<PlannedWrite> &plan,
                         bool keep_time) {
  const std::string refusal = first_refusal(plan);
  if (!refusal.empty())
    return WriteResult{WriteOutcome::refused,
                       refusal + "; nothing was changed"};
  // Lives until the function returns, so taking back and clean-up are covered as well.
  HeldSignals held;
  std::vector<TempFile> temps(plan.size());
  std::string problem;
  size_t placed = 0;
  bool ok = true;
  // All the bytes are written before the first target is touched, so a full disk shows up while
  // there is nothing to take back.
  for (size_t i = 0; i < plan.size() && ok; ++i)
    ok = write_temp(plan[i], keep_time, temps[i], problem);
  while (ok && placed < plan.size()) {
    ok = place(plan[placed], temps[placed], problem);
    if (ok)
      ++placed;
  }
  if (!ok)
    while (placed > 0)
      take_back(plan[--placed]);
  for (const TempFile &temp : temps)
    if (!temp.path.empty() && !temp.placed)
      ::unlink(temp.path.c_str());
  std::set<std::string> folders;
  // Flushes each target folder once, as a new name is only durable once its folder is; this also
  // follows a take-back.
  for (const PlannedWrite &write : plan)
    if (folders.insert(folder_of(write.target)).second)
      sync_folder(write.target);
  if (!ok)
    return WriteResult{WriteOutcome::failed, problem + "; nothing was changed"};
  return WriteResult{};
}
