// The rules of a symbol table entry: a NUL-padded name of symbol
// characters (letters, digits and the punctuation of DOS file names), a
// zero word, and a far pointer that may hold anything.
#include "program/symbols/entries.h"

namespace {

// One bit for each byte value, set for the symbol characters: letters,
// digits and the punctuation that DOS allows in a file name (the compiler
// names a module after its source file, so !MAIN.PRG gives a module
// "!MAIN"). One test a byte where ranges and a list would take several.
struct SymbolCharBits {
  uint32_t words[8];
};

constexpr SymbolCharBits symbol_char_bits() {
  SymbolCharBits table{};
  auto set = [&table](uint8_t byte) {
    table.words[byte >> 5] |= uint32_t(1) << (byte & 31);
  };
  for (uint8_t c = 'A'; c <= 'Z'; ++c) {
    set(c);
    set(uint8_t(c - 'A' + 'a'));
  }
  for (uint8_t c = '0'; c <= '9'; ++c)
    set(c);
  for (const char *p = "!#$%&'()-@^_`{}~"; *p != 0; ++p)
    set(uint8_t(*p));
  return table;
}

constexpr SymbolCharBits symbol_chars = symbol_char_bits();

} // namespace

bool is_symbol_char(uint8_t byte) {
  const uint16_t bit = byte; // a word: no byte register to mask again
  return (symbol_chars.words[bit >> 5] >> (bit & 31) & 1) != 0;
}

// Named when the name is symbol characters up to its first NUL and NUL
// after it; empty when all 16 bytes are zero. NUL is no symbol character.
EntryKind validate_entry(const SymbolEntry &entry) {
  if (entry.zero_word != 0)
    return EntryKind::invalid;
  uint16_t length = 0;
  while (length < sizeof entry.name && is_symbol_char(entry.name[length]))
    ++length;
  // The bytes after the name are NUL: one test for all of them.
  uint8_t rest = 0;
  for (uint16_t i = length; i < sizeof entry.name; ++i)
    rest |= entry.name[i];
  if (rest != 0)
    return EntryKind::invalid;
  if (length != 0)
    return EntryKind::named;
  return entry.address.offset == 0 && entry.address.segment == 0
             ? EntryKind::empty
             : EntryKind::invalid;
}
