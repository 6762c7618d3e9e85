/*
 * Fills a report row from three sources: the file's leading bytes, words for its kind and packer,
 * and the result of a run. The result is read from the global run state, so take_outcome must be
 * called before another run changes that state.
 */
#include "report/run_figures.h"

#include "platform/emulated_pc/run_to_exit.h"
#include "platform/emulated_pc/unpacked_file.h"
#include "program/executable/exe_header.h"
#include "program/ground/run_state.h"
#include "report/repeats.h"

namespace {


void take_figures(ProgramReport &report, bool with_repeats) {
  report.ok = true;
  report.load_size = load_size(state.header);
  report.entries = state.entries_seen;
  report.figures = report_figures();
  report.overlaid = state.overlaid != 0;
  // The overlay test comes first: code_in_overlay matters only for an overlaid program, and one
  // that is not overlaid gets entry_point.
  report.startup = !report.overlaid             ? StartupPlace::entry_point
                   : state.code_in_overlay != 0 ? StartupPlace::overlay_area
                                                : StartupPlace::behind_manager;
  report.revision = state.startup_revision;
  if (with_repeats)
    report.repeats = find_repeats();
}

} // namespace

PcSettings without_waits(PcSettings settings) {
  // The settings came by value, so the caller's own keep their pass time.
  settings.pass_ns = 0;
  return settings;
}

std::optional<ProgramKind> kind_of_file(const std::string &path,
                                        HostFiles &files) {
  std::unique_ptr<HostFile> file = files.open_read(path);
  std::vector<uint8_t> bytes;
  // A file that does not open and a failed read both give none; at most kind_bytes_limit bytes are
  // asked for.
  if (!file || !read_up_to(*file, kind_bytes_limit, bytes))
    return std::nullopt;
  return program_kind(bytes);
}

void name_row(ProgramReport &report, FileKind kind, Packer packer) {
  report.kind = kind_word(kind);
  const char *word = packer_word(packer);
  // A packer without a word comes as null, which a std::string must not be built from.
  report.packer = word ? word : "";
}

void take_outcome(ProgramReport &report, int code, const EmulatedPc &pc,
                  bool repeats, FileKind kind) {
  // A run that ends with 0 has shown the report box, so its figures are
  // all in the run state.
  if (code == 0 && state.entries_seen != 0) {
    take_figures(report, repeats);
    return;
  }
  // Reached also by a run that ended with 0 but saw no entries; ok is left as it was.
  report.message = ending_message(pc);
  report.reason = reason_of_ending(state.error_record, kind,
                                   !after_run_notice(pc.settings()).empty());
}
