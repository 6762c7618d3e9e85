// The programs that the PATHs name: a file as it is named, a directory
// walked for the files whose names end in ".EXE" in any case, in sorted
// order. Only what the host's own calls say is trusted: stat and lstat on
// the path as given, so links and ".." are taken as the system takes them.
#pragma once

#include <stdint.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "report/error_reasons.h"

struct FoundProgram {
  std::string path;    // as given, or the directory's path and the name
  std::string problem; // why it cannot be analysed, or "" to analyse it
  ErrorReason reason = ErrorReason::none; // the problem's
  uint64_t bytes = 0;                     // the file's size, to analyse it
};

// A directory that could not be searched, and why. It is no program: it is
// said and counted on its own.
using DirectoryProblem =
    std::function<void(const std::string &path, const std::string &problem)>;

// What a search of a directory leaves out.
struct WalkRules {
  // Names of files and directories, matched as find's -name matches them.
  std::vector<std::string> excludes;
  // The levels searched below a PATH that is a directory (0: none); none:
  // no limit.
  std::optional<unsigned> max_depth;
};

// Appends what the paths name to `found`, in their order. A PATH that does
// not exist is an error of its own, and the rest are still searched.
// Returns how many paths led to a file already found, which is not found
// again.
size_t find_programs(const std::vector<std::string> &paths,
                     std::vector<FoundProgram> &found,
                     const DirectoryProblem &directory_problem,
                     const WalkRules &rules = {});

bool has_exe_suffix(const std::string &name);
