// The web build's entry: the functions that the module exports to the
// worker. The worker adds the run's files and the settings from the
// page's controls, then starts the run; the program runs on the same
// emulated PC as in the kvnx command, over the back-ends of web_files.h and
// web_outputs.h.
#include <emscripten.h>

#include <map>
#include <string>

#include "platform/emulated_pc/run_to_exit.h"
#include "platform/web/page_bridge.h"
#include "platform/web/web_files.h"
#include "platform/web/web_outputs.h"
#include "platform/web/web_report.h"

namespace {

WebFiles files;
std::map<std::string, std::string> variables;
WebReport report;

std::optional<std::string> variable(const char *name) {
  auto found = variables.find(name);
  if (found == variables.end())
    return std::nullopt;
  return found->second;
}

// The run's settings from the page's controls: those of the machine, which
// the page names by their variables; the country defaults as for the C
// locale when the page gives none.
std::optional<std::string> read_page_settings(PcSettings &settings,
                                              const std::string &tail) {
  settings.drives['C' - 'A'] = "/";
  if (auto refusal = read_machine_settings(variable, "0/:", settings))
    return refusal;
  return tail_refusal(tail);
}

} // namespace

extern "C" {

// Room for a file of `size` bytes, modified at the given local time.
EMSCRIPTEN_KEEPALIVE uint8_t *kvnx_web_add_file(const char *name, uint32_t size,
                                                int year, int month, int day,
                                                int hour, int minute,
                                                int second) {
  return files.add(name, size,
                   LocalTime{year, month, day, hour, minute, second});
}

EMSCRIPTEN_KEEPALIVE void kvnx_web_set(const char *name, const char *value) {
  variables[name] = value;
}

// 1 when the machine takes `value` for the variable `name`, 0 when it
// refuses it.
EMSCRIPTEN_KEEPALIVE int kvnx_web_setting_valid(const char *name,
                                                const char *value) {
  const std::string asked = name;
  const std::string given = value;
  PcSettings settings;
  auto only = [&](const char *variable) -> std::optional<std::string> {
    if (asked == variable)
      return given;
    return std::nullopt;
  };
  return read_machine_settings(only, "0/:", settings) ? 0 : 1;
}

// Runs the program to its DOS exit; returns the return code.
EMSCRIPTEN_KEEPALIVE int kvnx_web_run(const char *tail_text,
                                      int fetch_missing) {
  std::string tail = tail_text;
  PcSettings settings;
  // The page shows the line that kvnx would put on standard error.
  if (auto refusal = read_page_settings(settings, tail)) {
    kvnx_page_message(("kvnx: " + *refusal).c_str());
    return refused_run_exit_code;
  }
  files.fetch_missing(fetch_missing != 0, tail.substr(0, tail.find(' ')));
  WebClock clock;
  WebScreen screen;
  WebSound sound;
  EmulatedPc pc(settings, tail, "/", PcBackends{files, clock, screen, sound});
  int code = run_to_exit(pc, sound);
  std::string notice = after_run_notice(settings);
  if (!notice.empty())
    kvnx_page_message(("kvnx: " + notice).c_str());
  return code;
}

// kvnx-report's table and JSON of the programs named, one a line; each
// form then comes from kvnx_web_report_form. With `fetch_missing`, a file
// not added is fetched from the page's folder.
EMSCRIPTEN_KEEPALIVE int kvnx_web_report(const char *names_text,
                                         int fetch_missing) {
  std::vector<std::string> names;
  std::string name;
  for (const char *c = names_text;; ++c) {
    if (*c == '\n' || *c == 0) {
      if (!name.empty())
        names.push_back(name);
      name.clear();
      if (*c == 0)
        break;
    } else {
      name += *c;
    }
  }
  PcSettings settings;
  if (auto refusal = read_page_settings(settings, "")) {
    kvnx_page_message(refusal->c_str());
    return refused_run_exit_code;
  }
  files.fetch_missing(fetch_missing != 0, names.empty() ? "" : names[0]);
  report = report_programs(names, settings, files);
  return 0;
}

// 0: the table, 1: the JSON, of the last kvnx_web_report.
EMSCRIPTEN_KEEPALIVE const char *kvnx_web_report_form(int form) {
  return (form == 0 ? report.table : report.json).c_str();
}

} // extern "C"
