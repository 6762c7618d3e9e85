/*
 * Reads the command line in one pass from left to right into a PackOptions, then judges the whole.
 * A returned string is a usage error in words, while nullopt means the options can be used; after
 * an error the options keep what was already set. Help and version win over a missing or repeated
 * program, but not over a bad option met during the pass.
 */
#include "pack/command/pack_options.h"

namespace {

std::string usage(const std::string &problem) {
  return "kvnx-pack: " + problem + " (see kvnx-pack --help)";
}

} // namespace

const char *const pack_help_text =
    "Usage: kvnx-pack [OPTIONS] PROGRAM\n"
    "Writes the Clipper Summer '87 program PROGRAM without the entries of its\n"
    "symbol table that repeat an earlier one, once the packed program is\n"
    "proved equal to the original. PROGRAM is kept under an .EXK extension,\n"
    "each overlay file that changes under .OVK, and the packed files take\n"
    "their names.\n"
    "\n"
    "  -o, --output OUT  write the packed program to OUT (its changed overlay\n"
    "                    files beside it) and leave PROGRAM as it is\n"
    "      --keep-time   give the packed files the originals' modification "
    "time\n"
    "      --check       pack and prove in memory, say what it would save,\n"
    "                    write nothing\n"
    "      --unpack      unpack an LZEXE-packed program and pack the program\n"
    "                    inside it\n"
    "      --json        the result as one JSON object\n"
    "  -h, --help        show this help and exit\n"
    "      --version     show the version and exit\n"
    "\n"
    "Exit status: 0 when packed, or when there is nothing to pack; 1 when the\n"
    "program is refused, with the reason on standard error; 2 for a usage\n"
    "error; 3 when the output could not be written whole (nothing is then\n"
    "changed); 4 when packed but standard output could not say so; 5 when\n"
    "the files stand part way, which the next kvnx-pack on them settles.\n";

std::optional<std::string>
read_pack_options(const std::vector<std::string> &args, PackOptions &options) {
  std::vector<std::string> programs;
  bool only_programs = false, have_output = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    // A lone "-" and an empty argument count as programs, so the empty one is refused further down
    // by its own message. After "--" even "-x" is a program's name.
    if (only_programs || arg.empty() || arg[0] != '-' || arg == "-") {
      programs.push_back(arg);
    } else if (arg == "--") {
      only_programs = true;
    } else if (arg == "-o" || arg == "--output") {
      if (i + 1 == args.size())
        return usage(arg + " needs a file name");
      // The next argument is taken whatever it looks like: "-o --check" names the output "--check"
      // and asks for no check.
      options.output = args[++i];
      have_output = true;
    } else if (arg.rfind("--output=", 0) == 0 || arg.rfind("-o", 0) == 0) {
      // The second character tells the forms apart: "-oNEW.EXE" loses 2 characters and gives
      // "NEW.EXE", "--output=NEW.EXE" loses 9 and gives the same.
      options.output = arg.substr(arg[1] == 'o' ? 2 : 9);
      have_output = true;
    } else if (arg == "--keep-time") {
      options.keep_time = true;
    } else if (arg == "--check") {
      options.check = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--unpack") {
      options.unpack = true;
    } else if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else {
      return usage("unknown option \"" + arg + "\"");
    }
  }
  if (options.help || options.version)
    return std::nullopt;
  // An empty output means packing in place, so "--output=" with nothing after it must be refused
  // here, or PROGRAM itself would be replaced.
  if (have_output && options.output.empty())
    return usage("-o needs a file name");
  if (programs.empty())
    return usage("no PROGRAM given");
  if (programs.size() > 1)
    return usage("one PROGRAM at a time, not " +
                 std::to_string(programs.size()));
  if (programs[0].empty())
    return usage("an empty PROGRAM name");
  options.program = programs[0];
  return std::nullopt;
}
