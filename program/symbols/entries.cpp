// The rules of a symbol table entry: a NUL-padded name of symbol
// characters (letters, digits and the punctuation of DOS file names), a
// zero word, and a far pointer that may hold anything.
#include "program/symbols/entries.h"

#include "program/symbols/entry_words.h"

namespace {

// One flag for each byte value, set for the symbol characters: letters,
// digits and the punctuation that DOS allows in a file name (the compiler
// names a module after its source file, so !MAIN.PRG gives a module
// "!MAIN"). One load a byte where ranges and a list would take several
// tests. A map of 256 bits would take 224 bytes less, but each test would
// then shift by the byte's low bits: about 40 more instructions an entry
// on the host, and on the 8086 a shift takes a cycle for every bit.
struct SymbolCharFlags {
  bool flags[256];
};

constexpr SymbolCharFlags symbol_char_flags() {
  SymbolCharFlags table{};
  for (uint8_t c = 'A'; c <= 'Z'; ++c) {
    table.flags[c] = true;
    table.flags[c - 'A' + 'a'] = true;
  }
  for (uint8_t c = '0'; c <= '9'; ++c)
    table.flags[c] = true;
  for (const char *p = "!#$%&'()-@^_`{}~"; *p != 0; ++p)
    table.flags[uint8_t(*p)] = true;
  return table;
}

constexpr SymbolCharFlags symbol_chars = symbol_char_flags();

} // namespace

bool is_symbol_char(uint8_t byte) { return symbol_chars.flags[byte]; }

// Named when the name is symbol characters up to its first NUL and NUL
// after it; empty when all 16 bytes are zero. NUL is no symbol character.
EntryKind validate_entry(const SymbolEntry &entry) {
  if (entry.zero_word != 0)
    return EntryKind::invalid;
  uint16_t length = 0;
  while (length < sizeof entry.name && is_symbol_char(entry.name[length]))
    ++length;
  // The bytes after the name are NUL: one test for all of them, the first
  // eight in one value and the last two in another, without a loop whose
  // end the processor cannot foresee.
  const uint64_t first_eight = entry_dword_at(entry.name) |
                               uint64_t(entry_dword_at(entry.name + 4)) << 32;
  const uint32_t last_two = uint32_t(entry.name[8]) | entry.name[9] << 8;
  const bool rest_nul = length < 8
                            ? ((first_eight >> (8 * length)) | last_two) == 0
                            : (last_two >> (8 * (length - 8))) == 0;
  if (!rest_nul)
    return EntryKind::invalid;
  if (length != 0)
    return EntryKind::named;
  return entry.address.offset == 0 && entry.address.segment == 0
             ? EntryKind::empty
             : EntryKind::invalid;
}
