// The file operations kvnx-pack's writes are made of, behind one narrow
// interface: the host's own (POSIX here; another platform brings its own)
// and, in the tests, one that fails or stops at any chosen call. Every
// call returns 0 or the error, in errno's numbers (ENOENT: no such name).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct FileStatus {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  uint32_t mode = 0; // the permission bits, set-user-ID and set-group-ID
  uint32_t owner = 0;
  uint32_t group = 0;

  // The same file, unchanged since the other status was taken.
  bool same_file(const FileStatus &other) const {
    return device == other.device && inode == other.inode &&
           size == other.size && modified_ns == other.modified_ns;
  }
};

class WriteFs {
public:
  using Handle = int;
  virtual ~WriteFs() = default;

  // The name itself, a symbolic link not followed.
  virtual int status(const std::string &path, FileStatus &status) = 0;
  virtual int read_all(const std::string &path,
                       std::vector<uint8_t> &bytes) = 0;
  virtual int list(const std::string &dir, std::vector<std::string> &names) = 0;
  // A new file, never one that exists (EEXIST), open for writing.
  virtual int create_new(const std::string &path, Handle &handle) = 0;
  // An existing file, open for writing at its end.
  virtual int open_append(const std::string &path, Handle &handle) = 0;
  // Held by this process alone until the handle is closed; EWOULDBLOCK
  // where another holds it.
  virtual int lock(Handle handle) = 0;
  virtual int write(Handle handle, const uint8_t *bytes, size_t count) = 0;
  virtual int flush(Handle handle) = 0;
  virtual int close(Handle handle) = 0;
  virtual int set_owner(Handle handle, uint32_t owner, uint32_t group) = 0;
  virtual int set_mode(Handle handle, uint32_t mode) = 0;
  virtual int set_time(Handle handle, int64_t modified_ns) = 0;
  // A second name for a file; never replaces (EEXIST).
  virtual int link(const std::string &from, const std::string &to) = 0;
  // A file moved to a name that must not exist (EEXIST otherwise).
  virtual int rename_new(const std::string &from, const std::string &to) = 0;
  // A file moved over the name, in one step, whatever stood there.
  virtual int replace(const std::string &from, const std::string &to) = 0;
  virtual int remove(const std::string &path) = 0;
  // The folder's names made durable.
  virtual int flush_folder(const std::string &dir) = 0;
};

// The host's own file system.
WriteFs &host_write_fs();

// Errors that say the volume has no such feature (hard links, permission
// bits, owners): a FAT volume's answers.
bool unsupported_on_volume(int error);
