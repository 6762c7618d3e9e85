/*
 * Carries out the file steps of WriteFs with POSIX and Linux calls; a step returns 0 or an errno
 * value. The object keeps no state, so one serves the whole process: an open file is a plain
 * descriptor that the caller passes back to write, flush and finally close. A symbolic link at the
 * end of a path is not followed when a file is looked at, read, created or appended to.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pack/command/write_fs.h"
#include "platform/host/interrupted_calls.h"

namespace {

// The call stands in the argument, so it has run before errno is read here. Nothing else may come
// between the two, or errno could be another call's.
int error_of(bool ok) { return ok ? 0 : errno; }

class PosixWriteFs final : public WriteFs {
public:
  int status(const std::string &path, FileStatus &out) override {
    struct stat s;
    if (::lstat(path.c_str(), &s) != 0)
      return errno;
    out.device = uint64_t(s.st_dev);
    out.inode = uint64_t(s.st_ino);
    out.size = uint64_t(s.st_size);
    out.modified_ns =
        int64_t(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
    // Keeps the permission, set-ID and sticky bits and drops the file type.
    out.mode = uint32_t(s.st_mode & 07777);
    out.owner = uint32_t(s.st_uid);
    out.group = uint32_t(s.st_gid);
    return 0;
  }

  int read_all(const std::string &path, std::vector<uint8_t> &bytes) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
      return errno;
    // Read straight into room for the size the file has, and a byte more
    // that shows it has not grown; past that, room for a piece at a time.
    constexpr size_t piece = 65536;
    struct stat s;
    // A file of 100 bytes gets room for 101: the first read takes 100, the next asks for 1 and
    // gets 0, which ends the loop without growing. Only a regular file's size is relied on.
    bytes.resize(::fstat(fd, &s) == 0 && S_ISREG(s.st_mode)
                     ? size_t(s.st_size) + 1
                     : piece);
    size_t have = 0;
    int error = 0;
    for (;;) {
      // There must be room before each read: a read of 0 bytes returns 0, which would pass for the
      // end of the file.
      if (have == bytes.size())
        bytes.resize(have + piece);
      const ssize_t got = uninterrupted(
          [&] { return ::read(fd, bytes.data() + have, bytes.size() - have); });
      if (got <= 0) {
        error = got < 0 ? errno : 0;
        break;
      }
      have += size_t(got);
    }
    bytes.resize(have);
    ::close(fd);
    return error;
  }

  int list(const std::string &dir, std::vector<std::string> &names) override {
    DIR *folder = ::opendir(dir.c_str());
    if (!folder)
      return errno;
    names.clear();
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // has to be 0 beforehand. The names include "." and "..".
    errno = 0;
    while (const dirent *entry = ::readdir(folder))
      names.emplace_back(entry->d_name);
    const int error = errno;
    ::closedir(folder);
    return error;
  }

  int create_new(const std::string &path, Handle &handle) override {
    // O_EXCL makes an existing name fail with EEXIST. The file starts readable and writable by its
    // owner alone, until set_mode gives it other bits.
    handle = ::open(path.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return error_of(handle >= 0);
  }

  int open_append(const std::string &path, Handle &handle) override {
    handle = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    return error_of(handle >= 0);
  }

  int lock(Handle handle) override {
    // Does not wait: a lock held elsewhere gives EWOULDBLOCK at once. The lock lasts until the
    // descriptor is closed.
    return error_of(::flock(handle, LOCK_EX | LOCK_NB) == 0);
  }

  int write(Handle handle, const uint8_t *bytes, size_t count) override {
    size_t done = 0;
    while (done < count) {
      // One call may take fewer bytes than asked, so the rest is offered again from where it
      // stopped.
      const ssize_t wrote = uninterrupted(
          [&] { return ::write(handle, bytes + done, count - done); });
      if (wrote < 0)
        return errno;
      // No progress without an error would otherwise loop for ever.
      if (wrote == 0)
        return ENOSPC;
      done += size_t(wrote);
    }
    return 0;
  }

  int flush(Handle handle) override { return error_of(::fsync(handle) == 0); }
  int close(Handle handle) override { return error_of(::close(handle) == 0); }

  // A change of owner can clear the set-ID bits, so a mode that has them must be set after it.
  int set_owner(Handle handle, uint32_t owner, uint32_t group) override {
    return error_of(::fchown(handle, uid_t(owner), gid_t(group)) == 0);
  }
  int set_mode(Handle handle, uint32_t mode) override {
    return error_of(::fchmod(handle, mode_t(mode)) == 0);
  }
  int set_time(Handle handle, int64_t modified_ns) override {
    const timespec times[2] = {
        {0, UTIME_NOW},
        {time_t(modified_ns / 1000000000), long(modified_ns % 1000000000)}};
    return error_of(::futimens(handle, times) == 0);
  }

  int link(const std::string &from, const std::string &to) override {
    return error_of(::link(from.c_str(), to.c_str()) == 0);
  }

  int rename_new(const std::string &from, const std::string &to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                    RENAME_NOREPLACE) == 0)
      return 0;
    // These three mean that the kernel or the volume lacks the flag. Another error, such as
    // EEXIST, is the final answer.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
      return errno;
    // A volume that cannot refuse to replace in the same step: a look
    // first, and only a program racing this one can come in between.
    struct stat s;
    if (::lstat(to.c_str(), &s) == 0)
      return EEXIST;
    // Only ENOENT shows that the name is free; after another error a rename might replace a file
    // unseen.
    if (errno != ENOENT)
      return errno;
    return error_of(::rename(from.c_str(), to.c_str()) == 0);
  }

  int replace(const std::string &from, const std::string &to) override {
    return error_of(::rename(from.c_str(), to.c_str()) == 0);
  }

  int remove(const std::string &path) override {
    return error_of(::unlink(path.c_str()) == 0);
  }

  // Flushing a file does not promise that its name reaches the disk; new links, renames and
  // removals need their folder flushed too.
  int flush_folder(const std::string &dir) override {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return errno;
    int error = error_of(::fsync(fd) == 0);
    // A folder that cannot be flushed by itself is flushed with its
    // volume's files (some volumes answer EINVAL).
    if (error == EINVAL)
      error = error_of(::syncfs(fd) == 0);
    ::close(fd);
    return error;
  }
};

} // namespace

WriteFs &host_write_fs() {
  static PosixWriteFs fs;
  return fs;
}

// Judges by the number alone: EPERM is what link gives on a volume without hard links, but also
// what a lack of rights gives.
bool unsupported_on_volume(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS ||
         error == EXDEV || error == EMLINK || error == ENOTSUP;
}
