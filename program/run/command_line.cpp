// The input file name and the switch: argument 1 is validated,
// upper-cased, completed with ".EXE" and written into in_spec and into the
// panel's InFile and OutFile lines; argument 2 may only be /d.
#include "program/run/command_line.h"

#include "program/ground/run_state.h"
#include "program/run/arguments.h"
#include "program/screen/layouts.h"

namespace {

constexpr uint16_t longest_filespec = sizeof(FileSpec::path) - 1;
constexpr char default_extension[] = ".EXE";
constexpr uint16_t extension_chars = sizeof default_extension - 1;

// The panel's name fields: text position 27 (column 41) of the InFile and
// OutFile lines, 22 cells and the blank before the border at column 64.
// Their indices in main_panel: the InFile line is its fourth record, the
// OutFile line its eighth.
constexpr uint16_t infile_line = 3;
constexpr uint16_t outfile_line = 7;
constexpr uint16_t name_position = 27;
constexpr uint16_t name_cells = 22;
constexpr uint16_t kept_tail_chars = name_cells - 3; // after "..."

bool is_accepted_punctuation(uint8_t byte) {
  switch (byte) {
  case '!':
  case '#':
  case '$':
  case '%':
  case '&':
  case '\'':
  case '(':
  case ')':
  case '-':
  case ':':
  case '@':
  case '\\':
  case '_':
  case '{':
  case '}':
  case '.':
    return true;
  default:
    return false;
  }
}

// The name and its blank into a panel line. A name wider than the field
// shows its end, where the file's own name stands, behind "...".
void write_panel_name(uint16_t line) {
  char *field = text_of(record_at(state.main_panel, line)) + name_position;
  const char *name = state.in_spec.path;
  uint16_t length = state.in_spec.length;
  uint16_t cell = 0;
  if (length > name_cells) {
    for (; cell < 3; ++cell)
      field[cell] = '.';
    name += length - kept_tail_chars;
    length = kept_tail_chars;
  }
  for (uint16_t i = 0; i < length; ++i)
    field[cell++] = name[i];
  field[cell] = ' ';
}

uint16_t switch_start(FarPtr text) {
  uint16_t at = 0;
  for (uint8_t byte = pc().peek(text); byte == '/' || byte == '-';
       byte = pc().peek(far_add(text, ++at))) {
  }
  return at;
}

} // namespace

bool validate_filespec(FarPtr source, char *destination, uint16_t &stored) {
  stored = 0;
  bool accepted = true;
  for (uint8_t byte = pc().peek(source); byte != 0;
       byte = pc().peek(far_add(source, stored))) {
    if (byte >= 'a' && byte <= 'z')
      byte = static_cast<uint8_t>(byte - 'a' + 'A');
    const bool alphanumeric =
        (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
    // A name that would not fit the 33 characters of a FileSpec path is
    // refused like a bad character, before it could overrun the record.
    if (!(alphanumeric || is_accepted_punctuation(byte)) ||
        stored == longest_filespec) {
      accepted = false;
      break;
    }
    if (byte == '.')
      state.has_extension = 1;
    destination[stored++] = static_cast<char>(byte);
  }
  destination[stored] = 0;
  return accepted;
}

void take_input_file() {
  uint16_t count = 0;
  if (!validate_filespec(argument(1), state.in_spec.path, count) ||
      (state.has_extension == 0 &&
       count + extension_chars > longest_filespec)) {
    state.bad_filespec = 1;
    return;
  }
  if (state.has_extension == 0) {
    for (uint16_t i = 0; i <= extension_chars; ++i)
      state.in_spec.path[count + i] = default_extension[i];
    count += extension_chars;
  }
  state.in_spec.length = count;
  write_panel_name(infile_line);
  write_panel_name(outfile_line);
}

void take_switch() {
  state.syntax_error = 0;
  if (state.arg_count > 3) {
    state.syntax_error = 1;
    return;
  }
  const FarPtr text = argument(2);
  const uint16_t letter = switch_start(text);
  const uint8_t byte = pc().peek(far_add(text, letter));
  if ((byte == 'd' || byte == 'D') && pc().peek(far_add(text, letter + 1)) == 0)
    state.preserve_date = 1;
  else
    state.syntax_error = 1;
}
