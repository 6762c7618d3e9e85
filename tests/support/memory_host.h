// The whole kvnx command (run_kvnx_command) over a host held in memory, for
// the fuzz targets and the replay of their findings: the host files of a
// MemoryFiles tree, a virtual clock, standard output and standard error as
// strings, and the files that the run writes kept by their paths.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/kvnx_command.h"
#include "tests/support/memory_files.h"

// The trace, frames and sound files of a run, by absolute path. A file can
// be made where its directory is one of the tree's and nothing of the tree
// stands at the path itself: the tree holds the run's inputs, which are
// never written.
class MemoryOutputFiles final : public OutputFiles {
public:
  MemoryOutputFiles(MemoryFiles &tree, std::string cwd)
      : tree_(tree), cwd_(std::move(cwd)) {}
  ~MemoryOutputFiles() override;
  MemoryOutputFiles(const MemoryOutputFiles &) = delete;
  MemoryOutputFiles &operator=(const MemoryOutputFiles &) = delete;

  // The absolute path that `path` names from the run's directory.
  std::string absolute(const std::string &path) const;
  bool can_make(const std::string &path);

  FILE *open_unchanged(const std::string &path, bool &made) override;
  bool empty(FILE *file) override;
  void take_away(const std::string &path) override;
  // Once every file is closed: each emptied file holds what it received.
  void settle();

  std::map<std::string, std::string> files; // what stands at each path

private:
  struct Opened {
    std::string path;
    FILE *file = nullptr;
    char *data = nullptr;
    size_t size = 0;
    bool emptied = false;
    std::string stand_in; // Windows: the file that stands in for memory
  };
  MemoryFiles &tree_;
  std::string cwd_;
  std::vector<std::unique_ptr<Opened>> opened_;
};

struct MemoryCommand {
  HostCommand command;
  MemoryFiles tree;
  TerminalFacts terminal;
  std::map<std::string, std::string> old_outputs; // files there before
};

struct MemoryCommandRun {
  int exit_code = 0;
  std::string standard_output, standard_error;
  std::map<std::string, std::string> outputs; // files there after
  uint64_t elapsed_ns = 0;                    // the time the waits took
  bool live_screen_started = false;
};

MemoryCommandRun run_command_in_memory(MemoryCommand &command);

// A lookup of settings from a map, as HostCommand::env wants it.
EnvLookup env_of_map(std::map<std::string, std::string> env);
