/*
 * Turns a refusal into the exception that carries it, and numbers into the hexadecimal text its
 * message shows. A check builds its message, with the hex helpers where it names a word, byte or
 * place, and hands it to refuse, which throws; reason_word later gives the fixed word for the
 * reason held in the exception. Nothing here keeps state between calls.
 */
#include "pack/ground/refusal.h"

#include <stdio.h>

// The words are string literals, so the pointer stays valid and is not freed. The switch has no
// default, which lets a compiler warn when a new enumerator lacks its case.
const char *reason_word(Refusal reason) {
  switch (reason) {
  case Refusal::unreadable:
    return "unreadable";
  case Refusal::not_mz:
    return "not_mz";
  case Refusal::overlapping_relocations:
    return "overlapping_relocations";
  case Refusal::truncated:
    return "truncated";
  case Refusal::too_large:
    return "too_large";
  case Refusal::lzexe_packed:
    return "lzexe_packed";
  case Refusal::panel_error:
    return "panel_error";
  case Refusal::other_file:
    return "other_file";
  case Refusal::unknown_interpreter:
    return "unknown_interpreter";
  case Refusal::unknown_descriptors:
    return "unknown_descriptors";
  case Refusal::stub_form:
    return "stub_form";
  case Refusal::different_interpreters:
    return "different_interpreters";
  case Refusal::stub_base:
    return "stub_base";
  case Refusal::invalid_opcode:
    return "invalid_opcode";
  case Refusal::relocated_pcode:
    return "relocated_pcode";
  case Refusal::unterminated_procedure:
    return "unterminated_procedure";
  case Refusal::jump_off_instruction:
    return "jump_off_instruction";
  case Refusal::index_out_of_module:
    return "index_out_of_module";
  case Refusal::packed_index_too_large:
    return "packed_index_too_large";
  case Refusal::pointer_into_table:
    return "pointer_into_table";
  case Refusal::relocation_in_table:
    return "relocation_in_table";
  case Refusal::unrelocated_entry:
    return "unrelocated_entry";
  case Refusal::dollar_duplicate:
    return "dollar_duplicate";
  case Refusal::relocation_differs:
    return "relocation_differs";
  case Refusal::table_mismatch:
    return "table_mismatch";
  case Refusal::code_in_table:
    return "code_in_table";
  case Refusal::overlay_layout:
    return "overlay_layout";
  case Refusal::missing_overlay:
    return "missing_overlay";
  case Refusal::verify_failed:
    return "verify_failed";
  case Refusal::beyond_program:
    return "beyond_program";
  case Refusal::pointer_past_table:
    return "pointer_past_table";
  case Refusal::entry_past_table:
    return "entry_past_table";
  case Refusal::code_past_table:
    return "code_past_table";
  case Refusal::stack_segment:
    return "stack_segment";
  case Refusal::data_after_image:
    return "data_after_image";
  }
  // Reached only by a value that matches no enumerator, such as one made by a cast.
  return "refused";
}

// Never returns, and callers rely on it: place_of dereferences its optional path right after this
// check.
void refuse(Refusal reason, const std::string &message) {
  throw PackRefusal(reason, message);
}

// Four digits are a minimum, not a limit: 2Ah gives "002Ah", 12345h gives "12345h".
std::string hex_word(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "%04Xh", static_cast<unsigned>(value));
  return text;
}

std::string hex_byte(uint8_t value) {
  char text[8];
  snprintf(text, sizeof text, "%02Xh", static_cast<unsigned>(value));
  return text;
}

// The offset part is the remainder by 16, so it stays below 10h: 1A2B5h gives "1A2B:0005".
std::string segment_offset(uint32_t linear) {
  char text[16];
  snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(linear / 16),
           static_cast<unsigned>(linear % 16));
  return text;
}
