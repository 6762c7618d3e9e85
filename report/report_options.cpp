/*
 * Turns the command line into a ReportOptions and reads the list of PATHs that --files-from names.
 * read_options goes through the words in order and hands each option to an OptionReader, which
 * finds it in one table, settles where its value comes from and passes both to take, which checks
 * the value and stores it. Rules that involve more than one option wait until every word is read,
 * so the order of options does not matter to them. A function that can refuse returns the finished
 * error line, or nullopt when all went well, and the first refusal ends the reading.
 * read_listed_paths is a separate step, which main calls after read_options has succeeded.
 */
#include "report/report_options.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <io.h>

#include "platform/host/host_files.h"
#include "platform/host/windows_paths.h"
#else
#include <unistd.h>
#endif

#include <algorithm>

#include "common/text_forms.h"
#include "platform/host/interrupted_calls.h"

namespace {

// The line of a usage error; what it quotes of the command line is shown
// as a path is, so that no byte of it works on the terminal.
std::string usage(const std::string &problem) {
  // Nothing is escaped here: a caller that quotes a word of the command line passes it through
  // shown_path first, and a new message must do the same.
  return "kvnx-report: " + problem + " (see kvnx-report --help)";
}

// Takes 1 to 9999. Both the length and the digits are checked before atoi, so a sign, a space or a
// number too large for int never reaches it.
bool read_jobs(const std::string &text, unsigned &jobs) {
  if (text.empty() || text.size() > 4 ||
      text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  jobs = unsigned(atoi(text.c_str()));
  // 0 is refused because report() reads a jobs value of 0 as the option not being given, and then
  // uses one worker per core.
  return jobs > 0;
}

// Seconds, at most a day; 0 for no limit.
bool read_timeout(const std::string &text, unsigned &seconds) {
  // Five digits are enough for 86400 and cannot overflow an int. A value such as 99999 passes this
  // test and is refused by the range check below.
  if (text.empty() || text.size() > 5 ||
      text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  seconds = unsigned(atoi(text.c_str()));
  return seconds <= 86400;
}

constexpr const char *kind_names[] = {"summer87", "clipper5", "foxbase",
                                      "windows",  "not-mz",   "other"};

std::string kind_list() {
  std::string list;
  for (const char *name : kind_names)
    list += std::string(list.empty() ? "" : ", ") + name;
  return list;
}

// "summer87,clipper5": each a kind's word.
bool read_kinds(const std::string &text, std::vector<std::string> &kinds) {
  // The test is <= so that an empty last item is still looked at: for "summer87," the first turn
  // leaves start at 9, the text's size, and the second finds an empty kind and refuses it. An
  // empty text is refused in the same way, while "summer87" leaves start at 9, past its size of 8,
  // and the loop ends.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(',', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string kind = text.substr(start, end - start);
    if (std::find(std::begin(kind_names), std::end(kind_names), kind) ==
        std::end(kind_names))
      return false;
    // Kinds are appended and never cleared, so a second --kind adds to the first.
    kinds.push_back(kind);
    start = end + 1;
  }
  return true;
}

// Takes 0 to 999999. 0 is a real depth, which keeps the walk from entering a directory at all; no
// limit is the empty optional, so depth is set only once the text has been accepted.
bool read_depth(const std::string &text, std::optional<unsigned> &depth) {
  if (text.empty() || text.size() > 6 ||
      text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  depth = unsigned(atoi(text.c_str()));
  return true;
}

enum class Option {
  json,
  jsonl,
  csv,
  by_symbol,
  sort,
  symbols,
  no_unpack,
  packable,
  jobs,
  timeout,
  files_from,
  null,
  kind,
  exclude,
  max_depth,
  quiet,
  help,
  version,
};

struct OptionName {
  char letter; // 0: none
  const char *name;
  // When true, both readers insist on a value. When false, a long option refuses "=value", and the
  // letters after a short one are read as further options.
  bool takes_value;
  Option option;
};

// The one table that both long and short options are looked up in; its order does not affect the
// result. A new option needs a row here, an Option, a case in take and its lines in
// report_help_text. The letter '0' of --null is the character, not the 0 that stands for no
// letter.
constexpr OptionName option_names[] = {
    {0, "json", false, Option::json},
    {0, "jsonl", false, Option::jsonl},
    {0, "csv", false, Option::csv},
    {0, "by-symbol", false, Option::by_symbol},
    {0, "sort", true, Option::sort},
    {'s', "symbols", false, Option::symbols},
    {0, "no-unpack", false, Option::no_unpack},
    {0, "packable", false, Option::packable},
    {'j', "jobs", true, Option::jobs},
    {0, "timeout", true, Option::timeout},
    {0, "files-from", true, Option::files_from},
    {'0', "null", false, Option::null},
    {0, "kind", true, Option::kind},
    {0, "exclude", true, Option::exclude},
    {0, "max-depth", true, Option::max_depth},
    {'q', "quiet", false, Option::quiet},
    {'h', "help", false, Option::help},
    {0, "version", false, Option::version},
};

// What the forms and the lone flags add up to, checked once all are read.
struct Choices {
  // Counts each time a form is given, not which one: options.form keeps only the last, so without
  // this count a clash could not be seen afterwards.
  int forms = 0; // of --json, --jsonl and --csv
};

// A word's place is tied to SortField: the word at index i belongs to the value i + 1. Reordering
// the words, or adding one, has to be matched in that enum.
constexpr const char *sort_names[] = {"path",
                                      "load_size",
                                      "entries",
                                      "duplicates",
                                      "table_bytes",
                                      "packed_table_bytes",
                                      "exe_bytes_saved",
                                      "memory_bytes_saved"};

} // namespace

const char *sort_name(SortField field) {
  // none has no word and is answered before the table is indexed; the other values are one more
  // than their index.
  return field == SortField::none ? "" : sort_names[size_t(field) - 1];
}

namespace {

// Matches the whole word, letter case counting, and leaves field as it was when the word is
// unknown.
bool read_sort(const std::string &name, SortField &field) {
  for (size_t i = 0; i < sizeof sort_names / sizeof *sort_names; ++i)
    if (name == sort_names[i]) {
      field = SortField(i + 1);
      return true;
    }
  return false;
}

std::string sort_list() {
  std::string list;
  for (const char *name : sort_names)
    list += std::string(list.empty() ? "" : ", ") + name;
  return list;
}

// Stores one option, whose value is empty if it takes none. When an option is repeated, the last
// value stands for --sort, --jobs, --timeout, --files-from and --max-depth, while --kind and
// --exclude add up.
std::optional<std::string> take(const OptionName &known,
                                const std::string &value,
                                ReportOptions &options, Choices &choices) {
  switch (known.option) {
  case Option::json:
    options.form = OutputForm::json;
    ++choices.forms;
    break;
  case Option::jsonl:
    options.form = OutputForm::jsonl;
    ++choices.forms;
    break;
  case Option::csv:
    options.form = OutputForm::csv;
    ++choices.forms;
    break;
  case Option::by_symbol:
    options.view = View::symbols;
    break;
  case Option::sort:
    if (!read_sort(value, options.sort))
      return usage("not a field to sort by: \"" + shown_path(value) + "\" (" +
                   sort_list() + ")");
    break;
  case Option::symbols:
    options.repeats = true;
    break;
  case Option::no_unpack:
    options.unpack = false;
    break;
  case Option::packable:
    options.packable = true;
    break;
  case Option::jobs:
    if (!read_jobs(value, options.jobs))
      return usage("not a number of jobs: \"" + shown_path(value) + "\"");
    break;
  case Option::timeout:
    if (!read_timeout(value, options.timeout_seconds))
      return usage("not a number of seconds: \"" + shown_path(value) +
                   "\" (0 to 86400)");
    break;
  case Option::files_from:
    // Only the name is kept; the list is opened later, by read_listed_paths.
    options.files_from = value;
    break;
  case Option::null:
    options.null_separated = true;
    break;
  case Option::kind:
    if (!read_kinds(value, options.kinds))
      return usage("not a list of kinds: \"" + shown_path(value) + "\" (" +
                   kind_list() + ")");
    break;
  case Option::exclude:
    options.excludes.push_back(value);
    break;
  case Option::max_depth:
    if (!read_depth(value, options.max_depth))
      return usage("not a depth: \"" + shown_path(value) + "\"");
    break;
  case Option::quiet:
    options.quiet = true;
    break;
  case Option::help:
    options.help = true;
    break;
  case Option::version:
    options.version = true;
    break;
  }
  return std::nullopt;
}

// A long option by its whole name, or by a beginning that only one name
// has, as getopt_long takes them.
const OptionName *long_option(const std::string &name, bool &ambiguous) {
  const OptionName *found = nullptr;
  ambiguous = false;
  for (const OptionName &known : option_names) {
    const std::string whole = known.name;
    // A whole name wins at once, even if it also begins another: "--json" is json although jsonl
    // starts with it. The caller looks at the pointer before the flag, so a flag set by earlier
    // rows does no harm.
    if (whole == name)
      return &known;
    if (whole.rfind(name, 0) == 0) {
      // True from the second match on, since found is then set: "--s" fits sort and symbols and is
      // ambiguous, while "--so" fits sort alone.
      ambiguous = found != nullptr;
      found = &known;
    }
  }
  return ambiguous ? nullptr : found;
}

const OptionName *short_option(char letter) {
  for (const OptionName &known : option_names)
    if (known.letter != 0 && known.letter == letter)
      return &known;
  return nullptr;
}

// Reads the option that args[i] starts, and its value, moving i past it.
class OptionReader {
public:
  OptionReader(const std::vector<std::string> &args, ReportOptions &options)
      : args_(args), options_(options) {}

  std::optional<std::string> long_one(size_t &i) {
    const std::string &arg = args_[i];
    const size_t equals = arg.find('=');
    // For "--jobs=4" equals is 6 and the name is the 4 characters from 2. Without an "=", equals
    // is npos, and npos - 2 is still a count large enough to take the rest of the word.
    const std::string name = arg.substr(2, equals - 2);
    bool ambiguous = false;
    const OptionName *known = long_option(name, ambiguous);
    if (!known)
      return usage(std::string(ambiguous ? "ambiguous" : "unknown") +
                   " option \"--" + shown_path(name) + "\"");
    std::string value;
    if (equals != std::string::npos) {
      if (!known->takes_value)
        return usage("--" + std::string(known->name) + " takes no value");
      // Cut at the first "=", so a value may hold others: "--exclude=a=b" gives "a=b".
      value = arg.substr(equals + 1);
    } else if (known->takes_value) {
      if (i + 1 == args_.size())
        return needs_value("--" + std::string(known->name));
      // The next word is the value whatever it begins with, even "-". Moving i here keeps
      // read_options from reading that word again as an option or a PATH.
      value = args_[++i];
    }
    return take(*known, value, options_, choices_);
  }

  // "-sj2" is "-s -j 2", as getopt reads bundled letters.
  std::optional<std::string> short_ones(size_t &i) {
    const std::string &arg = args_[i];
    for (size_t at = 1; at < arg.size(); ++at) {
      const OptionName *known = short_option(arg[at]);
      if (!known)
        return usage("unknown option \"-" +
                     shown_path(std::string(1, arg[at])) + "\"");
      std::string value;
      if (known->takes_value) {
        // The rest of the word comes first, then the next word. In "-sj2" the s takes no value,
        // and j then takes "2"; in "-sj 2" nothing follows j, so the next word is used.
        if (at + 1 < arg.size())
          value = arg.substr(at + 1);
        else if (i + 1 < args_.size())
          value = args_[++i];
        else
          return needs_value("-" + std::string(1, arg[at]));
        // The rest of the word was the value, so the loop must not read its characters as letters.
        at = arg.size();
      }
      if (auto refusal = take(*known, value, options_, choices_))
        return refusal;
    }
    return std::nullopt;
  }

  const Choices &choices() const { return choices_; }

private:
  static std::string needs_value(const std::string &option) {
    return usage(option + (option == "-j" || option == "--jobs"
                               ? " needs a number"
                               : " needs a value"));
  }

  // Both are references, so the words and the options must outlive the reader; choices_ is its own
  // and gathers over all the words.
  const std::vector<std::string> &args_;
  ReportOptions &options_;
  Choices choices_;
};

// Expects every word to have been read, and reports only the first rule that is broken.
std::optional<std::string> check_choices(const Choices &choices,
                                         ReportOptions &options) {
  if (choices.forms > 1)
    return usage("only one of --json, --jsonl and --csv can be given");
  if (options.form == OutputForm::csv && options.repeats)
    return usage("--symbols lists repeats with the table, --json or --jsonl, "
                 "not --csv");
  if (options.view == View::symbols && options.repeats)
    return usage("--by-symbol and --symbols cannot both be given");
  if (options.view == View::symbols && options.sort != SortField::none)
    return usage("--by-symbol rows are sorted by their bytes; --sort is for "
                 "the programs");
  if (options.null_separated && !options.files_from)
    return usage("-0 reads the list of --files-from");
  // With --files-from the list has not been read yet, so whether it names any PATH is not known
  // here.
  if (options.paths.empty() && !options.files_from)
    return usage("no PATH given");
  return std::nullopt;
}

} // namespace

// Fixed text: the kinds, sort fields and exit statuses in it are not drawn from the tables and
// constants that the code uses, so a change to those has to be made here too.
const char *const report_help_text =
    "Usage: kvnx-report [OPTIONS] PATH...\n"
    "Reports, for each Clipper Summer '87 program named, how many entries of\n"
    "its symbol table repeat and what they cost, with the figures of the\n"
    "Korvanex panel. A directory is searched, with its subdirectories, for\n"
    "files whose names end in .EXE in any letter case.\n"
    "\n"
    "  --json          one JSON document: {\"schema\": 1, \"programs\": "
    "[...],\n"
    "                  \"total\": {...}}\n"
    "  --jsonl         JSON Lines: a record per program as it is done, then\n"
    "                  the total\n"
    "  --csv           a header line, then one line per program\n"
    "  -s, --symbols   list each program's repeated entries and their modules\n"
    "                  (with the table, --json or --jsonl)\n"
    "  --by-symbol     one row per repeated symbol name across all the "
    "programs,\n"
    "                  largest first: programs, copies and bytes\n"
    "  --sort FIELD    the programs sorted by path, or by a figure largest "
    "first\n"
    "                  (entries, duplicates, exe_bytes_saved, ...)\n"
    "  --no-unpack     analyse a program packed with LZEXE 0.91 as it is, not\n"
    "                  the program inside (an error: it is packed)\n"
    "  --packable      say of each program whether kvnx-pack packs it: true,\n"
    "                  or the word of its refusal (JSON and JSON Lines)\n"
    "  -j, --jobs N    analyse at most N programs at a time (default: one per\n"
    "                  core); more start only where the work left is worth it\n"
    "  --timeout SECONDS\n"
    "                  end the analysis of a program after SECONDS (default:\n"
    "                  120; 0: no limit); its row is an error, timed_out\n"
    "  --files-from FILE\n"
    "                  also take the PATHs listed in FILE, one a line (\"-\":\n"
    "                  standard input)\n"
    "  -0, --null      the list of --files-from is separated by NULs\n"
    "  --kind KIND[,KIND...]\n"
    "                  only the rows of these kinds (--kind summer87)\n"
    "  --exclude GLOB  in a search, leave out the files and directories whose\n"
    "                  names match GLOB, as find -name matches (repeatable)\n"
    "  --max-depth N   search N levels below each PATH (0: only the PATHs)\n"
    "  -q, --quiet     not even a count on standard error of the files that\n"
    "                  are another kind of program (never one line each)\n"
    "  -h, --help      show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Exit status: 0 when a Summer '87 program was analysed, 1 when none was\n"
    "found, 2 for a usage error, 3 when the output could not be written "
    "whole,\n"
    "4 when a path could not be read, 5 when a program's analysis failed.\n"
    "An error row's reason: a path not read (not_found, not_regular,\n"
    "unreadable), another kind of program (not_mz, not_summer87, clipper5,\n"
    "windows, foxbase, packed), or a failed analysis (invalid_symbol,\n"
    "missing_overlay, truncated, too_large, old_dos, crashed, timed_out,\n"
    "failed); kvnx-report(1) says what each means.\n"
    "Each program's kind (summer87, clipper5, foxbase, windows, not-mz,\n"
    "other) and packer (lz90, lz91, pklite, exepack, diet, upx) stand in the\n"
    "JSON and CSV; only Summer '87 programs get figures.\n"
    "The KVNX_ settings of kvnx (memory, DOS version, drives) apply; nothing\n"
    "is shown, sounded or written but the report.\n";

// Needs options.files_from to be set. main passes options.paths as `paths`, so the listed PATHs
// follow those of the command line; appending to it is harmless because only files_from and
// null_separated are read from options.
std::optional<std::string> read_listed_paths(const ReportOptions &options,
                                             std::vector<std::string> &paths) {
  const std::string &file = *options.files_from;
#ifdef _WIN32
  constexpr int standard_input = 0;
  const std::optional<std::wstring> native =
      system_path(absolute_host_path(file, host_current_dir()));
  // A name with no native form is given ENOENT by hand, so that it is reported below like a file
  // that failed to open.
  const int fd = file == "-" ? standard_input
                 : native    ? ::_wopen(native->c_str(), _O_RDONLY | _O_BINARY)
                             : (errno = ENOENT, -1);
#else
  constexpr int standard_input = STDIN_FILENO;
  const int fd =
      file == "-" ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
#endif
  std::string list;
  char block[65536];
  // Starts at -1 when the open failed, so the loop is skipped and the one test after it covers
  // failures to open and to read.
  ssize_t got = fd < 0 ? -1 : 0;
  // The whole list is gathered before it is split, so a path that straddles two blocks stays
  // whole, and a read that fails midway adds no paths.
  while (fd >= 0 && (got = uninterrupted(
                         [&] { return ::read(fd, block, sizeof block); })) > 0)
    list.append(block, size_t(got));
  // Kept before the close, which may change errno; it is used only when got is negative.
  const int error = errno;
  // Leaves standard input open, and skips the -1 of a failed open.
  if (fd > standard_input)
    ::close(fd);
  if (got < 0)
    return "kvnx-report: --files-from " + file + ": " + strerror(error);
  const char separator = options.null_separated ? '\0' : '\n';
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find(separator, start);
    if (end == std::string::npos)
      end = list.size();
    // A list written on DOS ends its lines in CR LF.
    const size_t length =
        end - start -
        (!options.null_separated && end > start && list[end - 1] == '\r');
    // Blank lines are passed over, and so is a line with only a CR. For "A.EXE\r\n" end is 6 and
    // the CR takes one off, leaving the 5 characters of the name.
    if (length > 0)
      paths.push_back(list.substr(start, length));
    // Steps over the separator. A last line without one ended at list.size(), so start goes past
    // it and the loop stops.
    start = end + 1;
  }
  return std::nullopt;
}

// `args` holds no program name, so reading starts at 0. On a refusal, options keeps whatever was
// stored before it, and main then exits without using it.
std::optional<std::string> read_options(const std::vector<std::string> &args,
                                        ReportOptions &options) {
  OptionReader reader(args, options);
  bool only_paths = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    std::optional<std::string> refusal;
    // Options and PATHs may be mixed until "--", after which every word is a PATH. A lone "-" or
    // an empty word is a PATH too, so short_ones is sure of at least one letter.
    if (only_paths || arg.size() < 2 || arg[0] != '-')
      options.paths.push_back(arg);
    else if (arg == "--")
      only_paths = true;
    else if (arg[1] == '-')
      refusal = reader.long_one(i);
    else
      refusal = reader.short_ones(i);
    if (refusal)
      return refusal;
  }
  // Help and version need no PATH and skip the rules on combinations, but a word refused in the
  // loop above is still an error beside them.
  if (options.help || options.version)
    return std::nullopt;
  return check_choices(reader.choices(), options);
}
