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
#include "web/web_pack.h"
#include "web/web_report.h"

namespace {

WebFiles files;
std::map<std::string, std::string> variables;
WebReport report;
PackResult packed;

std::optional<std::string> variable(const char *name) {
  auto found = variables.find(name);
  if (found == variables.end())
    return std::nullopt;
  return found->second;
}

const PackedFile *packed_file(int index) {
  if (index < 0 || size_t(index) >= packed.files.size())
    return nullptr;
  return &packed.files[index];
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

// kvnx's lines name the variable that turns unpacking on; the page has a
// box for it.
std::string in_page_words(std::string notice) {
  const std::string variable = "KVNX_UNPACK=on";
  const size_t at = notice.find(variable);
  if (at != std::string::npos)
    notice.replace(at, variable.size(), "the box \"unpack LZEXE\"");
  return notice;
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

// Runs the program to its DOS exit, the added files' folder `folder` as
// C:'s current directory; returns the return code.
EMSCRIPTEN_KEEPALIVE int kvnx_web_run(const char *tail_text, int fetch_missing,
                                      const char *folder) {
  std::string tail = tail_text;
  PcSettings settings;
  // The page shows the line that kvnx would put on standard error.
  if (auto refusal = read_page_settings(settings, tail)) {
    kvnx_page_message(("kvnx: " + *refusal).c_str());
    return refused_run_exit_code;
  }
  files.fetch_missing(fetch_missing != 0, tail.substr(0, tail.find(' ')));
  files.show(folder);
  WebClock clock;
  WebScreen screen;
  WebSound sound;
  EmulatedPc pc(settings, tail, "/", PcBackends{files, clock, screen, sound});
  int code = run_to_exit(pc, sound);
  // The lines kvnx puts on standard error after the run, in its order; the
  // page shows them under the screen.
  for (const std::string &notice :
       {after_run_notice(settings), target_notice(settings, "/", files, code)})
    if (!notice.empty())
      kvnx_page_message(("kvnx: " + in_page_words(notice)).c_str());
  return code;
}

// kvnx-report's table and JSON of the programs named by their paths, one a
// line; each form then comes from kvnx_web_report_form. With
// `fetch_missing`, a file not added is fetched from the page's folder; with
// `unpack`, LZEXE 0.91 programs are unpacked.
EMSCRIPTEN_KEEPALIVE int kvnx_web_report(const char *names_text,
                                         int fetch_missing, int unpack) {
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
  report =
      report_programs(names, settings, unpack != 0, fetch_missing != 0, files);
  return 0;
}

// 0: the table, 1: the JSON, of the last kvnx_web_report.
EMSCRIPTEN_KEEPALIVE const char *kvnx_web_report_form(int form) {
  return (form == 0 ? report.table : report.json).c_str();
}

// Packs the program `path` of the page's files as kvnx-pack does, on
// kvnx-pack's machine, in its own folder; with `unpack`, as
// `kvnx-pack --unpack`. Returns 0 when packed (the files from
// kvnx_web_packed_*), 1 when there is nothing to pack, 2 when refused
// (kvnx_web_pack_words). With `fetch_missing`, a file not added is fetched
// from the page's folder, and the program is the file DOS opens for the
// name: the packed file must be the one the panel read.
EMSCRIPTEN_KEEPALIVE int kvnx_web_pack(const char *path, int unpack,
                                       int fetch_missing) {
  files.fetch_missing(fetch_missing != 0, path);
  const auto [folder, name] = folder_and_name(path);
  files.show(folder);
  packed = pack_in_page(fetch_missing ? dos_spelling(name) : name, unpack != 0,
                        files);
  if (!packed.ok)
    return 2;
  return packed.nothing_to_pack() ? 1 : 0;
}

// 0: the refusal's message, 1: its reason word, of the last kvnx_web_pack.
EMSCRIPTEN_KEEPALIVE const char *kvnx_web_pack_words(int which) {
  return which == 0 ? packed.message.c_str() : reason_word(packed.reason);
}

// The figures of the last kvnx_web_pack: 0 entries, 1 duplicates removed,
// 2 the program file's bytes before, 3 after, 4 the bytes of memory
// saved, 5 whether it was unpacked first, 6 whether it is overlaid.
EMSCRIPTEN_KEEPALIVE double kvnx_web_pack_figure(int which) {
  const double figures[] = {
      double(packed.entries),      double(packed.duplicates),
      double(packed.size_before),  double(packed.size_after),
      double(packed.memory_saved), packed.unpacked ? 1.0 : 0.0,
      packed.overlaid ? 1.0 : 0.0};
  return which >= 0 && which < 7 ? figures[which] : 0;
}

// The packed files: the program first, then its overlay files.
EMSCRIPTEN_KEEPALIVE int kvnx_web_packed_count() {
  return int(packed.files.size());
}

// The name the overlay manager opens the file by (for the program, its
// name in the overlay records' terms).
EMSCRIPTEN_KEEPALIVE const char *kvnx_web_packed_name(int index) {
  const PackedFile *file = packed_file(index);
  return file ? file->name.c_str() : "";
}

EMSCRIPTEN_KEEPALIVE int kvnx_web_packed_changed(int index) {
  const PackedFile *file = packed_file(index);
  return file && file->changed ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const uint8_t *kvnx_web_packed_bytes(int index) {
  const PackedFile *file = packed_file(index);
  return file ? file->bytes.data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE uint32_t kvnx_web_packed_size(int index) {
  const PackedFile *file = packed_file(index);
  return file ? uint32_t(file->bytes.size()) : 0;
}

} // extern "C"
