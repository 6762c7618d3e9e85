// kvnx-pack: a Clipper Summer '87 program written without the repeated
// entries of its symbol table, once the packed program is proved equal to
// the original in memory. See pack_options.cpp for the command line.
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include "pack/file_writes.h"
#include "pack/pack_host.h"
#include "pack/pack_options.h"
#include "pack/pack_output.h"
#include "pack/unpacker.h"
#include "platform/host/byte_sinks.h"
#include "platform/host/command_words.h"
#include "platform/host/host_files.h"
#include "platform/host/standard_output.h"
#include "platform/host/version.h"

namespace {

// Also the code for --help, --version, a check that passes and a program with nothing to pack.
constexpr int packed_exit_code = 0;
constexpr int refused_exit_code = 1;
constexpr int usage_exit_code = 2;

// The part before the last slash: "out/APP.EXE" gives "out", "APP.EXE" gives "." and "/APP.EXE"
// gives "/", where cutting at the slash would leave an empty string.
std::string folder_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The packed files that change, the overlays first: in place, each
// original kept under its new extension; with -o, OUT and the overlay
// files beside it under the names the manager opens.
std::vector<PlannedWrite> plan_of(const PackResult &result,
                                  const PackOptions &options) {
  std::vector<PlannedWrite> plan;
  // Counts down so that the program, index 0, comes last: three files are visited as 2, 1, 0. The
  // test comes before the decrement takes effect in the body, so an empty list ends at once and
  // the unsigned index is never used wrapped.
  for (size_t i = result.files.size(); i-- > 0;) {
    const PackedFile &file = result.files[i];
    if (!file.changed)
      continue;
    PlannedWrite write;
    write.original = file.path;
    // Points into the result, which must therefore outlive the plan and stay unmodified until the
    // writes are done.
    write.bytes = &file.bytes;
    const std::string output = host_form(options.output);
    if (!output.empty())
      write.target = i == 0 ? output : folder_of(output) + "/" + file.name;
    else {
      write.target = file.path;
      write.keep_as = with_extension(file.path, i == 0 ? ".EXK" : ".OVK");
    }
    plan.push_back(std::move(write));
  }
  return plan;
}

// Needs report.result set, as pack() does first. The target and kept names enter the report only
// after write_packed has neither refused nor failed, in the plan's order, overlays before the
// program.
int write_files(const PackOptions &options, PackReport &report) {
  const std::vector<PlannedWrite> plan = plan_of(*report.result, options);
  const WriteResult written = write_packed(plan, options.keep_time);
  if (written.outcome == WriteOutcome::refused) {
    report.status = PackStatus::refused;
    report.reason = options.output.empty() ? "backup_exists" : "output_exists";
    report.message = written.message;
    return refused_exit_code;
  }
  if (written.outcome == WriteOutcome::failed) {
    report.status = PackStatus::not_written;
    report.message = written.message;
    return incomplete_output_exit_code;
  }
  report.status = PackStatus::packed;
  for (const PlannedWrite &write : plan) {
    report.written.push_back(path_shown(write.target));
    if (!write.keep_as.empty())
      report.kept.push_back(path_shown(write.keep_as));
  }
  return packed_exit_code;
}

// Settles the report's status and the exit code together. The report keeps a pointer to the
// result, so the caller must keep the result alive until the report has been turned into text.
int pack(const PackOptions &options, PackReport &report,
         const PackResult &result) {
  report.result = &result;
  if (!result.ok) {
    report.status = PackStatus::refused;
    report.reason = reason_word(result.reason);
    report.message = result.message;
    return refused_exit_code;
  }
  // Tested before options.check, so a program without duplicates is reported as nothing_to_pack
  // even when only a check was asked for.
  if (result.nothing_to_pack()) {
    report.status = PackStatus::nothing_to_pack;
    return packed_exit_code;
  }
  if (options.check) {
    report.status = PackStatus::checked;
    return packed_exit_code;
  }
  return write_files(options, report);
}

} // namespace

int main(int argc, char **argv) {
  hold_closed_standard_streams();
#ifndef _WIN32
  ::signal(SIGPIPE, SIG_IGN);
#endif
  PackOptions options;
  const std::vector<std::string> args = command_arguments(argc, argv);
  if (auto refusal = read_pack_options(args, options)) {
    fprintf(stderr, "%s\n", refusal->c_str());
    return usage_exit_code;
  }
  FileSink out(stdout, false);
  int code = packed_exit_code;
  if (options.help) {
    out.write(pack_help_text, strlen(pack_help_text));
  } else if (options.version) {
    const std::string line = "kvnx-pack (Korvanex) " KVNX_VERSION "\n";
    out.write(line.data(), line.size());
  } else {
    // An empty Unpacker is what makes pack_file's work refuse an LZEXE-packed program; only
    // --unpack supplies a real one.
    const PackResult result = pack_file(
        options.program, options.unpack ? lzexe_unpacker() : Unpacker{});
    PackReport report;
    report.program = options.program;
    code = pack(options, report, result);
    const std::string text =
        options.json ? pack_json(report) : pack_line(report);
    out.write(text.data(), text.size());
    const std::string complaint = pack_complaint(report);
    fputs(complaint.c_str(), stderr);
  }
  // Output that cannot be finished overrides the code chosen above, even when the packed files are
  // already in place.
  if (!finish_standard_output(out))
    return incomplete_output_exit_code;
  return code;
}
