// What kvnx-pack says of a program: one line on standard output, or one
// JSON object; a refusal's reason on standard error.
#pragma once

#include <string>
#include <vector>

#include "pack/pack_program.h"

enum class PackStatus {
  packed,
  checked,
  nothing_to_pack,
  refused,
  not_written, // nothing was changed
  finished,    // an interrupted pack of these files was put in place
  unfinished   // the files stand part way; the next run settles them
};

struct PackReport {
  std::string program; // as the command line names it
  PackStatus status = PackStatus::refused;
  const PackResult *result = nullptr;
  std::vector<std::string> written; // the packed files put in place, the
                                    // program first
  std::vector<std::string> kept;    // the originals' new names, likewise
  std::string message; // a refusal's, a failed write's, a settled one's
  std::string reason;  // the refusal's reason word
  std::vector<std::string> notes; // for standard error: what else was done
};

// The line for standard output, "" where there is none.
std::string pack_line(const PackReport &report);
// The line for standard error, "" where there is none.
std::string pack_complaint(const PackReport &report);
std::string pack_json(const PackReport &report);
