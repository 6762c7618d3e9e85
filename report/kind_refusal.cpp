/*
 * Decides from a file's detected packer and kind whether it is refused, and words the message for
 * its row; an empty optional lets it run. The packer is judged before the kind. After a run,
 * reported_kind settles which kind the row names.
 */
#include "report/kind_refusal.h"

namespace {

const char *const reads_summer87 = " (Korvanex reads Summer '87 programs)";

} // namespace

std::optional<std::string> kind_refusal(const ProgramKind &found, bool unpack) {
  switch (found.packer) {
  case Packer::none:
    break;
  case Packer::lz91:
    if (!unpack)
      return std::string("packed with LZEXE 0.91; unpack it first, or leave "
                         "out --no-unpack");
    if (!found.unpack_problem.empty())
      return "packed with LZEXE 0.91, but cannot be unpacked: " +
             found.unpack_problem;
    // An LZEXE 0.91 file that could be unpacked goes on to the kind check, so a Clipper 5 program
    // inside is still refused.
    break;
  case Packer::lz90:
    return std::string("packed with LZEXE 0.90, which Korvanex does not "
                       "unpack; unpack it first");
  default:
    return std::string("packed with ") + packer_name(found.packer) +
           "; unpack it first";
  }
  switch (found.kind) {
  case FileKind::clipper5:
    // Its linker merges the modules' symbol tables into one in which no
    // entry repeats: where that table was found, the row says so.
    return std::string("Clipper 5 program") +
           (found.merged_table ? ": the linker merged its table" : "") +
           reads_summer87;
  case FileKind::foxbase:
    return std::string("FoxBASE program") + reads_summer87;
  case FileKind::windows:
    // FileKind::windows also covers other 32-bit programs; only the label tells them apart.
    return (found.label.find("Windows") != std::string::npos
                ? std::string("Windows program")
                : std::string("32-bit program")) +
           reads_summer87;
  default:
    return std::nullopt;
  }
}

FileKind reported_kind(FileKind found, bool panel_read_it) {
  // Only `other` is changed: a file found to be foxbase stays so even if the panel read it.
  return found == FileKind::other && panel_read_it ? FileKind::summer87 : found;
}
