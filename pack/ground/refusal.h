// Why a program is not packed. Every refusal has a short reason word, the
// same in the command's JSON and in kvnx-report, and a message for the
// user. The checks throw; the edge of pack_program catches.
#pragma once

#include <stdint.h>

#include <stdexcept>
#include <string>

enum class Refusal : uint8_t {
  unreadable,              // the program file cannot be read
  not_mz,                  // not an MZ program
  overlapping_relocations, // a word relocated twice, or two that overlap
  truncated,               // the file ends inside what it declares
  too_large,               // more bytes than any DOS program holds
  lzexe_packed,            // packed with LZEXE, and no --unpack
  panel_error,             // the panel's own run ended in an error
  other_file,              // DOS opens another file under that name
  unknown_interpreter,     // the interpreter is unlike the known revisions
  unknown_descriptors,     // so is its descriptor table
  stub_form,               // a procedure's stub is not of the known form
  different_interpreters,  // stubs call different interpreters
  stub_base,               // a stub's BASE is not a module's first entry
  invalid_opcode,          // an opcode the interpreter has no meaning for
  relocated_pcode,         // a relocation on a procedure's p-code
  unterminated_procedure,  // p-code runs off its image before its end
  jump_off_instruction,    // a relative jump lands between instructions
  index_out_of_module,     // a symbol index outside its module's entries
  packed_index_too_large,  // a packed index of 4,096 or more
  pointer_into_table,      // a relocated word inside the table, not a BASE
  relocation_in_table,     // a relocation on a table word other than a
                           // pointer's segment
  unrelocated_entry,       // an entry's far pointer without its relocation
  dollar_duplicate,        // two equal entries whose name begins with "$"
  relocation_differs,      // byte-equal entries, only one of them relocated
  table_mismatch,          // the table is not where the panel found it
  code_in_table,           // a procedure's bytes reach into the table
  overlay_layout,          // overlay records, resident overlay or units
  missing_overlay,         // an overlay file named by a record is not there
  verify_failed,           // the packed program did not prove equal
  beyond_program,          // a relocated word above the program's highest
                           // paragraph
  pointer_past_table,      // a far pointer from below the table reaching
                           // past its end
  entry_past_table,        // a plain program's entry point in or past its
                           // table
  code_past_table,         // a procedure, or code a far pointer names, at
                           // or past the table's end
  stack_segment,           // the stack below the table's end or above the
                           // program's highest paragraph
  data_after_image,        // a plain program's file holds more than zeros
                           // after its load image
};

// The reason word: "invalid_opcode", "jump_off_instruction", ...
const char *reason_word(Refusal reason);

class PackRefusal : public std::runtime_error {
public:
  PackRefusal(Refusal reason, const std::string &message)
      : std::runtime_error(message), reason_(reason) {}
  Refusal reason() const { return reason_; }

private:
  Refusal reason_;
};

[[noreturn]] void refuse(Refusal reason, const std::string &message);

// "1A2Bh" and "0Eh", as the messages write words and bytes; "1A2B:0010"
// for a place in the load image.
std::string hex_word(uint32_t value);
std::string hex_byte(uint8_t value);
std::string segment_offset(uint32_t linear);
