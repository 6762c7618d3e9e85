#include "report/run_figures.h"

#include <utility>

#include "platform/emulated_pc/run_to_exit.h"
#include "platform/emulated_pc/unpacked_file.h"
#include "program/executable/exe_header.h"
#include "program/ground/run_state.h"
#include "report/ending_words.h"
#include "report/kind_refusal.h"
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

// The bytes of the load image that the MZ header declares, header included.
uint64_t image_bytes(const ExeHeader &header) {
  const uint64_t pages = uint64_t(header.page_count) * 512;
  const uint16_t last = header.last_page_bytes % 512;
  return last == 0 || pages == 0 ? pages : pages - 512 + last;
}

// Where the symbol table that the chain led to begins and ends in the file;
// none where its bounds are no table's.
std::optional<std::pair<uint64_t, uint64_t>> table_place() {
  if (state.symtab_end <= state.symtab_start)
    return std::nullopt;
  const uint64_t start = (uint64_t(state.symtab_start) + state.symtab_shift +
                          state.header_paragraphs)
                         << 4;
  return std::make_pair(start, start + uint64_t(state.symbol_count) * 16);
}

// A file with no mark of Summer '87 that the panel read as one: its reads
// and its table are checked against the file, so that a pointer read by
// chance from another kind of program does not make it truncated or too
// large. It is truncated where it ends inside the table and before the
// image its header declares, too large where the table lies inside it.
ErrorReason checked_reason(ErrorReason reason, uint64_t file_bytes) {
  if (file_bytes == 0)
    return reason;
  const auto table = table_place();
  if (reason == ErrorReason::truncated &&
      !(table && table->first < file_bytes &&
        file_bytes < image_bytes(state.header)))
    return ErrorReason::not_summer87;
  if (reason == ErrorReason::too_large &&
      !(table && table->second <= file_bytes))
    return ErrorReason::not_summer87;
  return reason;
}

// The report's runs take the KVNX_ settings: the one that would let the
// table fit is named after the message.
std::string setting_hint(ErrorRecord ending) {
  return ending == msg_no_memory ? " (KVNX_MEMORY)" : "";
}

// The file's length where `start`, its first bytes up to
// kind_bytes_limit, is the whole file, else 0.
uint64_t length_of(std::span<const uint8_t> start) {
  return start.size() < kind_bytes_limit ? start.size() : 0;
}

} // namespace

std::optional<ProgramKind>
kind_of_file(const std::string &path, HostFiles &files, uint64_t *file_bytes) {
  std::unique_ptr<HostFile> file = files.open_read(path);
  FileBytes read;
  if (!file || !read_bytes_up_to(*file, kind_bytes_limit, read))
    return std::nullopt;
  if (file_bytes)
    *file_bytes = length_of(read.bytes());
  return program_kind(read.bytes());
}

void name_row(ProgramReport &report, FileKind kind, Packer packer) {
  report.kind = kind_word(kind);
  const char *word = packer_word(packer);
  // A packer without a word comes as null, which a std::string must not be built from.
  report.packer = word ? word : "";
}

void take_outcome(ProgramReport &report, int code, const EmulatedPc &pc,
                  bool repeats, const ProgramKind &found, uint64_t file_bytes) {
  // A run that ends with 0 has shown the report box, so its figures are
  // all in the run state.
  if (code == 0 && state.entries_seen != 0) {
    take_figures(report, repeats);
    return;
  }
  report.reason = reason_of_ending(state.error_record, found.kind,
                                   !after_run_notice(pc.settings()).empty());
  const bool unmarked =
      found.packer == Packer::none && found.kind == FileKind::other;
  const ErrorReason checked =
      unmarked ? checked_reason(report.reason, file_bytes) : report.reason;
  report.message = checked == report.reason
                       ? ending_message(pc) + setting_hint(state.error_record)
                       : no_table_in_file;
  report.reason = checked;
}

namespace {

ProgramReport unreadable_row(const std::string &path) {
  return refused_program(path, "cannot read the file", ErrorReason::unreadable);
}

// The row of a file found to be `found`, `file_bytes` long (0: not known).
ProgramReport row_of_kind(const std::string &path, const ProgramKind &found,
                          uint64_t file_bytes, const std::string &tail,
                          bool repeats, UnwatchedRun &run) {
  if (auto refusal = kind_refusal(found, run.settings().unpack)) {
    ProgramReport refused =
        refused_program(path, *refusal, reason_of_kind(found));
    name_row(refused, found.kind, found.packer);
    return refused;
  }
  ProgramReport report;
  report.path = path;
  const int code = run.run(tail);
  take_outcome(report, code, run.pc(), repeats, found, file_bytes);
  name_row(report, reported_kind(found.kind, report.ok), found.packer);
  return report;
}

} // namespace

ProgramReport program_row(const std::string &path, const std::string &program,
                          const std::string &tail, bool repeats,
                          HostFiles &files, UnwatchedRun &run) {
  uint64_t file_bytes = 0;
  const std::optional<ProgramKind> found =
      kind_of_file(program, files, &file_bytes);
  return found ? row_of_kind(path, *found, file_bytes, tail, repeats, run)
               : unreadable_row(path);
}

ProgramReport program_row(const std::string &path,
                          std::optional<std::span<const uint8_t>> start,
                          const std::string &tail, bool repeats,
                          UnwatchedRun &run) {
  return start ? row_of_kind(path, program_kind(*start), length_of(*start),
                             tail, repeats, run)
               : unreadable_row(path);
}
