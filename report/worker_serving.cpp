#include "report/worker_serving.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <memory>

#include "platform/host/version.h"
#include "platform/host/whole_transfers.h"
#include "report/program_parts.h"

std::vector<std::string> worker_arguments(const ReportOptions &options) {
  std::vector<std::string> words;
  if (options.form == OutputForm::json)
    words.push_back("--json");
  else if (options.form == OutputForm::jsonl)
    words.push_back("--jsonl");
  else if (options.form == OutputForm::csv)
    words.push_back("--csv");
  if (options.view == View::symbols)
    words.push_back("--by-symbol");
  if (options.sort != SortField::none)
    words.insert(words.end(), {"--sort", sort_name(options.sort)});
  if (options.repeats)
    words.push_back("--symbols");
  if (!options.unpack)
    words.push_back("--no-unpack");
  if (options.packable)
    words.push_back("--packable");
  for (const std::string &kind : options.kinds)
    words.insert(words.end(), {"--kind", kind});
  return words;
}

std::string worker_stamp() {
  return std::string(KVNX_VERSION) + "/" + std::to_string(part_header_bytes());
}

namespace {

// The next program's path; false once the report has closed the pipe.
bool next_program(std::string &path) {
  uint64_t bytes = 0;
  if (!read_all(worker_requests_fd, &bytes, sizeof bytes) || bytes > (1u << 30))
    return false;
  path.resize(bytes);
  return read_all(worker_requests_fd, path.data(), path.size());
}

} // namespace

int serve_as_worker(const std::vector<std::string> &arguments) {
  if (arguments.empty() || arguments[0] != worker_stamp())
    return 2;
  ReportOptions options;
  // Its options are the report's own words; the one PATH stands for the
  // programs it will be given.
  std::vector<std::string> words(arguments.begin() + 1, arguments.end());
  words.insert(words.end(), {"--", "."});
  if (read_options(words, options) ||
      !write_all(worker_parts_fd, &worker_ready, 1))
    return 2;
  // The emulated PC is made for the first program and kept.
  std::unique_ptr<ProgramAnalyser> analyser;
  for (std::string path; next_program(path);) {
    if (!analyser)
      analyser = std::make_unique<ProgramAnalyser>(report_context(options));
    if (!send_part(worker_parts_fd, analysed_part(path, *analyser, options)))
      break; // the report stopped taking parts
  }
  return 0;
}
