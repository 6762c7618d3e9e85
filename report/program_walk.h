// The programs that the PATHs name: a file as it is named, a directory
// walked for the files whose names end in ".EXE" in any case, in sorted
// order. Only what the host's own calls say is trusted: stat and lstat on
// the path as given, so links and ".." are taken as the system takes them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "report/error_reasons.h"

struct FoundProgram {
  std::string path;    // as given, or the directory's path and the name
  std::string problem; // why it cannot be analysed, or "" to analyse it
  ErrorReason reason = ErrorReason::none; // the problem's
};

// A directory that could not be searched, and why. It is no program: it is
// said and counted on its own.
using DirectoryProblem =
    std::function<void(const std::string &path, const std::string &problem)>;

// Appends what the paths name to `found`, in their order. A PATH that does
// not exist is an error of its own, and the rest are still searched.
void find_programs(const std::vector<std::string> &paths,
                   std::vector<FoundProgram> &found,
                   const DirectoryProblem &directory_problem);

bool has_exe_suffix(const std::string &name);
