// The script reader of KEYSHOT.COM: the key names, the US layout's scan
// codes for typed characters, and the lines of steps.
#include "tests/dos/key_script.h"

namespace {

// Turns script text into the fixed arrays of a KeyScript and holds the lookups from names and
// characters to BIOS key words. parse_key_script makes a ScriptReader, whose Cursor moves once
// through the text; each line is taken as a setting, a step or nothing. Every reading method
// returns null on success or a fixed reason text, and the first reason ends the reading with the
// cursor's line number. In the lookups 0 means no such key, which no table entry uses.
struct NamedKey {
  const char *name;
  uint16_t key; // scan code high, character low
};

constexpr NamedKey named_keys[] = {
    {"ENTER", 0x1C0D}, {"ESC", 0x011B},   {"TAB", 0x0F09},    {"BKSP", 0x0E08},
    {"SPACE", 0x3920}, {"UP", 0x4800},    {"DOWN", 0x5000},   {"LEFT", 0x4B00},
    {"RIGHT", 0x4D00}, {"HOME", 0x4700},  {"END", 0x4F00},    {"PGUP", 0x4900},
    {"PGDN", 0x5100},  {"INS", 0x5200},   {"DEL", 0x5300},    {"F1", 0x3B00},
    {"F2", 0x3C00},    {"F3", 0x3D00},    {"F4", 0x3E00},     {"F5", 0x3F00},
    {"F6", 0x4000},    {"F7", 0x4100},    {"F8", 0x4200},     {"F9", 0x4300},
    {"F10", 0x4400},   {"^HOME", 0x7700}, {"^END", 0x7500},   {"^PGUP", 0x8400},
    {"^PGDN", 0x7600}, {"^LEFT", 0x7300}, {"^RIGHT", 0x7400},
};

// The keys of the US layout by rows: each row's first scan code, then the
// characters of its keys unshifted and shifted.
struct KeyRow {
  // The scan code rises by one per character, so both strings must list the same keys in the same
  // order and be equally long.
  uint8_t first_scan;
  const char *plain;
  const char *shifted;
};

constexpr KeyRow key_rows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

// The word is not null-terminated, so both ends must be reached together: "F1" does not match
// "F10", nor the reverse. Case counts.
bool same_word(const char *word, uint16_t length, const char *name) {
  uint16_t i = 0;
  for (; i < length && name[i] != 0; ++i)
    if (word[i] != name[i])
      return false;
  return i == length && name[i] == 0;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

struct Cursor {
  const char *text;
  uint16_t length;
  uint16_t at = 0;
  uint16_t line = 1;

  // A # ends the line only where a word could start; word_length runs through it, so "F1#" is one
  // unknown word.
  bool at_line_end() const {
    return at == length || text[at] == '\n' || text[at] == '#';
  }
  void skip_blanks() {
    while (at < length && is_blank(text[at]))
      ++at;
  }
  void skip_line() {
    while (at < length && text[at] != '\n')
      ++at;
    // The line number rises only when a newline is passed, so an error on the last line still
    // carries that line's number.
    if (at < length) {
      ++at;
      ++line;
    }
  }
  // The next word, up to a blank or the line's end.
  uint16_t word_length() const {
    uint16_t n = 0;
    while (at + n < length && !is_blank(text[at + n]) && text[at + n] != '\n')
      ++n;
    return n;
  }
};

bool read_number(const char *word, uint16_t length, uint16_t &value) {
  // Four digits reach at most 9999, so the value cannot overflow 16 bits. Zero passes here and is
  // refused by read_setting.
  if (length == 0 || length > 4)
    return false;
  value = 0;
  for (uint16_t i = 0; i < length; ++i) {
    if (word[i] < '0' || word[i] > '9')
      return false;
    value = static_cast<uint16_t>(value * 10 + (word[i] - '0'));
  }
  return true;
}

class ScriptReader {
public:
  ScriptReader(const char *text, uint16_t length, KeyScript &script)
      : cursor_{text, length}, script_(script) {}

  ScriptError read() {
    script_ = KeyScript{};
    while (cursor_.at < cursor_.length) {
      if (const char *reason = read_line())
        return ScriptError{reason, cursor_.line};
      cursor_.skip_line();
    }
    // Closes the last step: its keys end where the next step's would begin. After an error this
    // entry is not written, so the script is then incomplete.
    script_.first_key[script_.steps] = static_cast<uint8_t>(key_count_);
    return ScriptError{};
  }

private:
  // A setting, a step, or nothing.
  const char *read_line() {
    cursor_.skip_blanks();
    if (cursor_.at_line_end())
      return nullptr;
    // The keywords are tried before the key names; a setting takes no step, may stand on any line,
    // and a later one replaces an earlier.
    const char *word = cursor_.text + cursor_.at;
    const uint16_t length = cursor_.word_length();
    if (same_word(word, length, "SETTLE"))
      return read_setting(length, script_.settle_ticks);
    if (same_word(word, length, "LIMIT"))
      return read_setting(length, script_.limit_ticks);
    return read_step();
  }

  const char *read_setting(uint16_t keyword_length, uint16_t &value) {
    cursor_.at = static_cast<uint16_t>(cursor_.at + keyword_length);
    cursor_.skip_blanks();
    const uint16_t length = cursor_.word_length();
    if (!read_number(cursor_.text + cursor_.at, length, value) || value == 0)
      return "a number of ticks from 1 to 9999 should follow";
    cursor_.at = static_cast<uint16_t>(cursor_.at + length);
    cursor_.skip_blanks();
    return cursor_.at_line_end() ? nullptr : "one number only";
  }

  const char *read_step() {
    // Checked before first_key is written, which keeps the array's last entry free for the closing
    // index in read().
    if (script_.steps == max_script_steps)
      return "too many steps";
    const uint16_t first = key_count_;
    script_.first_key[script_.steps] = static_cast<uint8_t>(first);
    while (!cursor_.at_line_end()) {
      if (const char *reason = read_keys())
        return reason;
      // Tested after each word, so a long quoted text is stored whole before it is refused.
      if (key_count_ - first > max_step_keys)
        return "more keys in one step than the BIOS buffer holds (15)";
      cursor_.skip_blanks();
    }
    ++script_.steps;
    return nullptr;
  }

  // One word: a key name, or characters in double quotes.
  const char *read_keys() {
    const char *word = cursor_.text + cursor_.at;
    if (word[0] == '"')
      return read_quoted();
    const uint16_t length = cursor_.word_length();
    const uint16_t key = key_by_name(word, length);
    if (key == 0)
      return "not a key name";
    cursor_.at = static_cast<uint16_t>(cursor_.at + length);
    return add(key);
  }

  const char *read_quoted() {
    // Inside quotes blanks and # are keys to type. Empty quotes add nothing, so a line with only
    // those makes a step without keys.
    ++cursor_.at;
    // The quotes close on their line.
    while (cursor_.at < cursor_.length && cursor_.text[cursor_.at] != '"' &&
           cursor_.text[cursor_.at] != '\n' &&
           cursor_.text[cursor_.at] != '\r') {
      const uint16_t key = key_of_character(cursor_.text[cursor_.at++]);
      if (key == 0)
        return "a character no key types";
      if (const char *reason = add(key))
        return reason;
    }
    if (cursor_.at == cursor_.length || cursor_.text[cursor_.at] != '"')
      return "the quotes are not closed";
    ++cursor_.at;
    return nullptr;
  }

  const char *add(uint16_t key) {
    // The limit of 255 also keeps every index within the uint8_t entries of first_key.
    if (key_count_ == max_script_keys)
      return "too many keys";
    script_.keys[key_count_++] = key;
    return nullptr;
  }

  Cursor cursor_;
  KeyScript &script_;
  uint16_t key_count_ = 0;
};

} // namespace

uint16_t key_of_character(char c) {
  if (c == ' ')
    return 0x3920;
  // For '$', the first row matches at i = 3: scan code 0x02 + 3 = 0x05, giving 0x0524.
  for (const KeyRow &row : key_rows)
    for (uint8_t i = 0; row.plain[i] != 0; ++i)
      if (row.plain[i] == c || row.shifted[i] == c)
        return static_cast<uint16_t>((row.first_scan + i) << 8 |
                                     static_cast<uint8_t>(c));
  return 0;
}

uint16_t key_by_name(const char *name, uint16_t length) {
  for (const NamedKey &named : named_keys)
    if (same_word(name, length, named.name))
      return named.key;
  if (length == 1)
    return key_of_character(name[0]);
  // Ctrl with a letter: the letter's scan code, characters 1 to 26.
  if (length == 2 && name[0] == '^' && name[1] >= 'A' && name[1] <= 'Z') {
    // For "^W", 'W' gives 0x1157; its high byte stays and the low byte becomes 23, giving 0x1117.
    const uint16_t letter = key_of_character(name[1]);
    return static_cast<uint16_t>((letter & 0xFF00) | (name[1] - 'A' + 1));
  }
  return 0;
}

ScriptError parse_key_script(const char *text, uint16_t length,
                             KeyScript &script) {
  return ScriptReader(text, length, script).read();
}
