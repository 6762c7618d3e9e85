// The host's file operations with a seam: each call is counted, and the
// one chosen can fail (as a full or broken disk would answer) or stop the
// run there, as a kill would: the call is not made, an exception leaves
// the writer, and every file the run held open is closed, so that its
// locks go as a dead process's do. A volume without hard links and
// permission bits (FAT) answers as such.
#pragma once

#include <errno.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>

#include "pack/command/write_fs.h"

struct Killed : std::runtime_error {
  Killed() : std::runtime_error("killed") {}
};

class SeamWriteFs final : public WriteFs {
public:
  size_t calls = 0;
  size_t kill_at = SIZE_MAX; // the call that is not made
  size_t fail_at = SIZE_MAX; // the call that answers `failure`
  int failure = EIO;
  bool fat = false;    // no hard links, owners or permission bits
  int owner_error = 0; // what setting an owner answers, where not 0
  // Called before each call with its name and path ("" for a handle's).
  std::function<void(const char *, const std::string &)> before;

  int status(const std::string &p, FileStatus &s) override {
    return call("status", p, [&] { return host().status(p, s); });
  }
  int read_all(const std::string &p, std::vector<uint8_t> &b) override {
    return call("read_all", p, [&] { return host().read_all(p, b); });
  }
  int list(const std::string &d, std::vector<std::string> &n) override {
    return call("list", d, [&] { return host().list(d, n); });
  }
  int create_new(const std::string &p, Handle &h) override {
    return call("create_new", p,
                [&] { return opened(host().create_new(p, h), h); });
  }
  int open_append(const std::string &p, Handle &h) override {
    return call("open_append", p,
                [&] { return opened(host().open_append(p, h), h); });
  }
  int lock(Handle h) override {
    return call("lock", "", [&] { return host().lock(h); });
  }
  int write(Handle h, const uint8_t *b, size_t n) override {
    return call("write", "", [&] { return host().write(h, b, n); });
  }
  int flush(Handle h) override {
    return call("flush", "", [&] { return host().flush(h); });
  }
  int close(Handle h) override {
    return call("close", "", [&] {
      open_.erase(h);
      return host().close(h);
    });
  }
  int set_owner(Handle h, uint32_t o, uint32_t g) override {
    return call("set_owner", "", [&] {
      return fat           ? ENOSYS
             : owner_error ? owner_error
                           : host().set_owner(h, o, g);
    });
  }
  int set_mode(Handle h, uint32_t m) override {
    return call("set_mode", "",
                [&] { return fat ? ENOSYS : host().set_mode(h, m); });
  }
  int set_time(Handle h, int64_t t) override {
    return call("set_time", "", [&] { return host().set_time(h, t); });
  }
  int link(const std::string &f, const std::string &t) override {
    return call("link", f, [&] { return fat ? ENOSYS : host().link(f, t); });
  }
  int rename_new(const std::string &f, const std::string &t) override {
    return call("rename_new", f, [&] { return host().rename_new(f, t); });
  }
  int replace(const std::string &f, const std::string &t) override {
    return call("replace", f, [&] { return host().replace(f, t); });
  }
  int remove(const std::string &p) override {
    return call("remove", p, [&] { return host().remove(p); });
  }
  int flush_folder(const std::string &d) override {
    return call("flush_folder", d, [&] { return host().flush_folder(d); });
  }

private:
  static WriteFs &host() { return host_write_fs(); }

  int opened(int error, const Handle &h) {
    if (error == 0)
      open_.insert(h);
    return error;
  }

  template <typename Call>
  int call(const char *name, const std::string &path, Call &&made) {
    const size_t number = calls++;
    if (before)
      before(name, path);
    if (number == kill_at) {
      for (Handle h : open_)
        host().close(h);
      open_.clear();
      throw Killed();
    }
    if (number == fail_at) {
      // A close that fails has still let the file go, as close(2) does:
      // a file held open could be neither replaced nor removed on
      // Windows.
      if (std::string(name) == "close")
        made();
      return failure;
    }
    return made();
  }

  std::set<Handle> open_;
};
