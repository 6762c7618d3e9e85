#include "pack/decode/panel_run.h"

#include <string.h>

#include "pack/ground/refusal.h"
#include "platform/emulated_pc/run_to_exit.h"
#include "platform/emulated_pc/unwatched_run.h"
#include "program/symbols/duplicates.h"
#include "program/symbols/unique_index.h"
#include "program/symbols/unique_table.h"

namespace {

// The start-up signature ends `int 20h; mov di,` and the word after it is
// DGROUP. The chain's reads overwrite only the first 8 bytes of the code.
constexpr uint8_t signature_tail[3] = {0xCD, 0x20, 0xBF};
constexpr size_t signature_tail_at = 8;
constexpr size_t dgroup_at = 11;

PanelFindings take_findings() {
  PanelFindings found;
  found.header_paragraphs = state.header_paragraphs;
  found.symtab_start = state.symtab_start;
  found.symbol_count = state.symbol_count;
  found.overlaid = state.overlaid != 0;
  found.code_in_overlay = state.code_in_overlay != 0;
  found.terminal = state.terminal_descriptor;
  found.duplicate_count = state.duplicate_count;
  if (memcmp(state.entry_code + signature_tail_at, signature_tail,
             sizeof signature_tail) != 0)
    refuse(Refusal::table_mismatch,
           "the start-up code the panel found has lost its signature");
  // The chain's last read, the bounds record, stands at the code's start.
  memcpy(found.bounds, state.entry_code, sizeof found.bounds);
  found.dgroup = static_cast<uint16_t>(state.entry_code[dgroup_at] |
                                       state.entry_code[dgroup_at + 1] << 8);
  const ManagerWords &manager = state.manager_words;
  found.manager_data = manager.manager_data_paragraph;
  found.startup =
      found.overlaid
          ? uint32_t(manager.startup_paragraph) * 16 + manager.startup_offset
          : uint32_t(state.header.initial_cs) * 16 + state.header.initial_ip;
  for (uint16_t i = 0; i < state.unique_count; ++i)
    found.unique_table.push_back(unique_record(i));
  found.entries.reserve(state.entries_seen);
  found.record_of.reserve(state.entries_seen);
  for (uint16_t k = 0; k < state.entries_seen; ++k) {
    found.entries.push_back(symbol_entry(k));
    found.record_of.push_back(unique_record_of(found.entries.back()));
  }
  return found;
}

} // namespace

PcSettings panel_settings() {
  PcSettings settings;
  settings.pass_ns = 0;
  settings.drives['C' - 'A'] = "/"; // as kvnx maps it by default
  return settings;
}

PanelFindings run_panel(HostFiles &files, const std::string &dir,
                        const std::string &name, const PcSettings &settings) {
  if (auto refusal = tail_refusal(name))
    refuse(Refusal::panel_error, "the program's name is too long for DOS");
  UnwatchedRun run(settings, dir, files);
  // A run that ends with 0 has shown the report box: the walk of the
  // table is complete and every entry is in the UniqueTable.
  const int code = run.run(name);
  if (code != 0 || state.entries_seen == 0 ||
      state.entries_seen != state.symbol_count) {
    // A file of another kind is named for what it is: the panel's message
    // would say what the program code made of it by chance.
    const std::string notice = target_notice(settings, dir, files, code);
    refuse(Refusal::panel_error,
           notice.empty() ? ending_message(run.pc()) : notice);
  }
  return take_findings();
}
