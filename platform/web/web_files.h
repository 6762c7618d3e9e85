// The files of a run in the page, all in one folder that DOS sees as C:'s
// current directory (host path "/"): the files the user picked or dropped,
// or, for a program named in the page's address, the files of the page's
// own folder, each fetched when DOS first asks for it. Nothing is written.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/emulated_pc/host_io.h"

class WebFiles final : public HostFiles {
public:
  // Adds (or replaces) a file; returns the room for its `size` bytes.
  uint8_t *add(const std::string &name, size_t size, LocalTime modified);
  // When on, a name not added is fetched from the page's folder. A web
  // folder cannot be listed, so each name is asked for in the spellings
  // that spellings_of() gives; `given` is the program's name as the user
  // gave it.
  void fetch_missing(bool on, const std::string &given = "") {
    fetching_ = on;
    given_ = given;
  }

  HostFileKind kind(const std::string &path) override;
  bool list(const std::string &dir, std::vector<std::string> &names) override;
  std::unique_ptr<HostFile> open_read(const std::string &path) override;
  std::optional<std::string> real_path(const std::string &path) override;

private:
  struct Entry {
    std::shared_ptr<std::vector<uint8_t>> bytes;
    LocalTime modified;
  };
  const Entry *find(const std::string &path);
  const Entry *fetch(const std::string &name);

  std::map<std::string, Entry> entries_;
  std::set<std::string> not_found_; // fetched once, not there
  bool fetching_ = false;
  std::string given_;
};

// The names that the page asks its folder for when DOS opens `name`: the
// program's name as the user gave it, where `name` is that name; for the
// other files the letter case of the given name, where it has no capital
// letter (a folder of lower-case files); then `name` as DOS spells it.
std::vector<std::string> spellings_of(const std::string &name,
                                      const std::string &given);
