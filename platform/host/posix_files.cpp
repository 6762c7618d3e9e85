#include "platform/host/posix_files.h"

#include "platform/host/host_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/interrupted_calls.h"
#include "platform/host/local_time.h"

namespace {

class PosixFile final : public HostFile {
public:
  PosixFile(int fd, const struct stat &info) : fd_(fd), info_(info) {}
  ~PosixFile() override { ::close(fd_); }

  long read(uint8_t *dest, size_t bytes) override {
    size_t done = 0;
    while (done < bytes) {
      const ssize_t got =
          uninterrupted([&] { return ::read(fd_, dest + done, bytes - done); });
      if (got < 0)
        return -1;
      if (got == 0)
        break;
      done += size_t(got);
    }
    return long(done);
  }
  bool seek(uint64_t offset) override {
    return ::lseek(fd_, off_t(offset), SEEK_SET) != off_t(-1);
  }
  uint64_t opened_size() const override { return uint64_t(info_.st_size); }
  LocalTime modified() const override {
    return local_time_of(int64_t(info_.st_mtime));
  }
  // The owner's write bit, whoever runs the program: root too sees a file
  // without it as read-only, as DOS sees its read-only attribute.
  bool owner_writable() const override {
    return (info_.st_mode & S_IWUSR) != 0;
  }

private:
  int fd_;
  struct stat info_;
};

} // namespace

HostFileKind file_kind_at(int dir, const std::string &path) {
  struct stat info {};
  if (::fstatat(dir, path.c_str(), &info, 0) != 0)
    return HostFileKind::missing;
  if (S_ISREG(info.st_mode))
    return HostFileKind::regular;
  return S_ISDIR(info.st_mode) ? HostFileKind::directory : HostFileKind::other;
}

bool list_names_at(int dir, const std::string &path,
                   std::vector<std::string> &names) {
  const int fd =
      ::openat(dir, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *stream = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!stream) {
    if (fd >= 0)
      ::close(fd);
    return false;
  }
  names.clear();
  while (struct dirent *entry = ::readdir(stream)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  ::closedir(stream);
  return true;
}

std::unique_ptr<HostFile> open_read_at(int dir, const std::string &path) {
  // Opening a device or a FIFO can do something (a serial line's modem
  // signals, a watchdog, a FIFO's writer let through), so only what looks
  // like a regular file is opened at all.
  if (file_kind_at(dir, path) != HostFileKind::regular)
    return nullptr;
  // O_NONBLOCK keeps a FIFO swapped in after that look from holding the
  // open; the kind is checked again on what was actually opened.
  int fd =
      ::openat(dir, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<PosixFile>(fd, info);
}

HostFileKind PosixFiles::kind(const std::string &path) {
  return file_kind_at(AT_FDCWD, path);
}

bool PosixFiles::list(const std::string &dir, std::vector<std::string> &names) {
  return list_names_at(AT_FDCWD, dir, names);
}

std::unique_ptr<HostFile> PosixFiles::open_read(const std::string &path) {
  return open_read_at(AT_FDCWD, path);
}

std::optional<std::string> PosixFiles::real_path(const std::string &path) {
  // A NUL would end the path early for the host: it names nothing.
  if (path.find('\0') != std::string::npos)
    return std::nullopt;
  char *real = ::realpath(path.c_str(), nullptr);
  if (!real)
    return std::nullopt;
  std::string resolved = real;
  ::free(real);
  return resolved;
}

std::string host_current_dir() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : "/";
}

bool written_as_path(const std::string &given) {
  return given.find('/') != std::string::npos;
}

std::string absolute_host_path(const std::string &given,
                               const std::string &cwd) {
  return !given.empty() && given[0] == '/' ? given : cwd + "/" + given;
}

std::optional<std::string> refused_host_name(const std::string &) {
  return std::nullopt;
}

std::string host_form(const std::string &given) { return given; }

std::string path_shown(const std::string &path) { return path; }
