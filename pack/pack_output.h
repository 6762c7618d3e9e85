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
  not_written
};

struct PackReport {
  std::string program; // as the command line names it
  PackStatus status = PackStatus::refused;
  const PackResult *result = nullptr;
  std::vector<std::string> written; // the packed files put in place
  std::vector<std::string> kept;    // the originals' new names
  std::string message;              // a refusal's or a failed write's
  std::string reason;               // the refusal's reason word
};

// The line for standard output, "" where there is none.
std::string pack_line(const PackReport &report);
// The line for standard error, "" where there is none.
std::string pack_complaint(const PackReport &report);
std::string pack_json(const PackReport &report);
