// The start-up code: at the entry point of a plain program, or, behind the
// overlay manager's entry, where the manager's code points or inside the
// overlay area of its terminal descriptor.
#include "program/executable/startup_code.h"
#include "program/executable/overlay_files.h"
#include "program/executable/target_io.h"
#include "program/ground/run_state.h"
#include "program/screen/exits.h"

namespace {

constexpr uint16_t entry_code_bytes = 176;
constexpr uint16_t startup_code_bytes = 256;

// Interrupts off, two segments and the stack pointer copied, then a word
// constant loaded: the manager's data paragraph.
constexpr uint8_t manager_signature[8] = {0xFA, 0x8C, 0xC7, 0x8C,
                                          0xD6, 0x8B, 0xCC, 0xBA};
// Ask DOS its version, end under DOS 1, then load a word constant.
constexpr uint8_t startup_signature[11] = {0xB4, 0x30, 0xCD, 0x21, 0x3C, 0x02,
                                           0x73, 0x02, 0xCD, 0x20, 0xBF};

constexpr uint16_t manager_data_paragraph_at = 0x08;
constexpr uint16_t startup_offset_at = 0x89;
constexpr uint16_t startup_paragraph_at = 0x8B;

bool starts_with(const uint8_t *bytes, const uint8_t *pattern, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i)
    if (bytes[i] != pattern[i])
      return false;
  return true;
}

void read_startup_code_at(uint32_t position) {
  seek_target(position);
  read_target(state.entry_code, startup_code_bytes);
}

} // namespace

void read_entry_code() {
  // The paragraph sum wraps at 16 bits, as a segment register does.
  const uint16_t paragraph =
      static_cast<uint16_t>(state.header.initial_cs + state.header_paragraphs);
  if (!seek_paragraph(paragraph, state.header.initial_ip))
    error_exit(msg_set_pointer);
  read_target(state.entry_code, entry_code_bytes);
}

bool match_manager_signature() {
  if (!starts_with(state.entry_code, manager_signature, 8))
    return false;
  state.manager_words.manager_data_paragraph =
      word_at(state.entry_code, manager_data_paragraph_at);
  state.manager_words.startup_offset =
      word_at(state.entry_code, startup_offset_at);
  state.manager_words.startup_paragraph =
      word_at(state.entry_code, startup_paragraph_at);
  return true;
}

void read_startup_code() {
  state.overlay_shift = 0;
  const uint32_t startup_paragraph = state.manager_words.startup_paragraph;
  const uint16_t offset = state.manager_words.startup_offset;
  // Here the paragraph sum keeps its carry into the high word.
  read_startup_code_at((startup_paragraph + state.header_paragraphs) * 16 +
                       offset);
  if (match_startup_signature())
    return;
  state.code_in_overlay = 1;
  const OverlayDescriptor &terminal = state.terminal_descriptor;
  const uint32_t prefix_paragraphs =
      static_cast<uint16_t>(terminal.prefix_units + 3) / 4;
  const uint32_t file_paragraph_low = terminal.file_paragraph & 0xFFFF;
  const uint32_t paragraph = startup_paragraph + file_paragraph_low +
                             prefix_paragraphs - terminal.base_paragraph;
  state.overlay_shift = paragraph - state.header_paragraphs - startup_paragraph;
  read_startup_code_at(paragraph * 16 + offset);
}

bool match_startup_signature() {
  return starts_with(state.entry_code, startup_signature, 11);
}

bool locate_startup_code() {
  read_entry_code();
  if (match_manager_signature()) {
    state.overlaid = 1;
    check_overlay_files();
    read_startup_code();
  }
  return match_startup_signature();
}
