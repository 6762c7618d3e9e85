// DOS file names over host directories. The current drive is C:; its
// current directory is where the run started on the host. Another drive's
// current directory is its root. Components are matched against the
// directory entries without regard to letter case, and whole: there is no
// 8.3 cut. A name that ends in its only full stop has no extension.
#pragma once

#include <array>
#include <string>

#include "platform/emulated_pc/host_io.h"

struct DriveMap {
  std::array<std::string, 26> roots; // host directory per letter, "" unmapped
  std::string start_dir;             // host directory of C:'s current dir
};

// The entry of host directory `dir` that `name` means, as the directory
// stores it: `name` itself where it is there so, else the first of the
// entries that differ from it only in letter case. A volume that ignores
// letter case opens that entry under any spelling; DOS is given the one
// the volume keeps, so that each file has one name.
std::string stored_entry_name(const std::string &dir, const std::string &name,
                              HostFiles &files);

// The host path of a DOS path, or "" when it names nothing reachable.
std::string resolve_dos_path(const std::string &dos_path, const DriveMap &map,
                             HostFiles &files);
