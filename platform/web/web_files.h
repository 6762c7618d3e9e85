// The files of a run in the page. The files the user picked or dropped are
// kept by their paths in what was taken ("PROG.EXE", or "TREE/SUB/PROG.EXE"
// for a folder's); one folder of them at a time is what DOS sees as C:'s
// current directory (host path "/"), so that a program finds the overlay
// files of its own folder and no others. For a program named in the page's
// address the folder is the page's own, each file fetched when DOS first
// asks for it. Nothing is written.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/emulated_pc/host_io.h"

class WebFiles final : public HostFiles {
public:
  // The name DOS sees a program under while show() names it, the one that
  // kvnx-report gives its programs, whatever their own names are.
  static const char *const program_alias;

  // Adds (or replaces) a file by its path; returns the room for its `size`
  // bytes.
  uint8_t *add(const std::string &path, size_t size, LocalTime modified);
  // The folder of the added files that host path "/" stands for: "" for
  // the top (the files added by a name alone, or fetched). With `program`
  // (a path of the added files, or a name to fetch), that file is also
  // there as program_alias.
  void show(const std::string &folder, const std::string &program = "");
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
  // The path among the added files that a host path means, "" for none.
  std::string key_of(const std::string &path) const;

  std::map<std::string, Entry> entries_; // by path
  std::string folder_;
  std::string program_;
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

// A path of the added files split at its last slash: its folder ("" for
// none) and its name.
std::pair<std::string, std::string> folder_and_name(const std::string &path);

// `name` as DOS spells it, in capital letters.
std::string dos_spelling(const std::string &name);
