// kvnx-pack's command line: `kvnx-pack [OPTIONS] PROGRAM`.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct PackOptions {
  std::string program;
  std::string output; // "": the program is packed in place
  bool keep_time = false;
  bool check = false;
  bool json = false;
  bool unpack = false;
  bool help = false;
  bool version = false;
};

extern const char *const pack_help_text;

// The options of `args` (the arguments after the command's name); on a
// usage error, the one line for standard error.
std::optional<std::string>
read_pack_options(const std::vector<std::string> &args, PackOptions &options);
