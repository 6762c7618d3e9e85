// The rules of a symbol table entry: a NUL-padded name of symbol
// characters (letters, digits and the punctuation of DOS file names), a
// zero word, and a far pointer that may hold anything.
#include "program/symbols/entries.h"

bool is_symbol_char(uint8_t byte) {
  if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
      (byte >= '0' && byte <= '9'))
    return true;
  // The punctuation that DOS allows in a file name: the compiler names a
  // module after its source file, so !MAIN.PRG gives a module "!MAIN".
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
  case '@':
  case '^':
  case '_':
  case '`':
  case '{':
  case '}':
  case '~':
    return true;
  default:
    return false;
  }
}

namespace {

bool all_zero(const SymbolEntry &entry) {
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&entry);
  for (uint16_t i = 0; i < sizeof(SymbolEntry); ++i)
    if (bytes[i] != 0)
      return false;
  return true;
}

// Named when every byte up to the first NUL is a symbol character and
// every byte after it is NUL too.
EntryKind kind_of_name(const uint8_t *name) {
  for (uint16_t i = 0; i < sizeof(SymbolEntry::name); ++i) {
    if (name[i] != 0 && is_symbol_char(name[i]))
      continue;
    if (name[i] != 0)
      return EntryKind::invalid;
    for (uint16_t rest = i; rest < sizeof(SymbolEntry::name); ++rest)
      if (name[rest] != 0)
        return EntryKind::invalid;
    return EntryKind::named;
  }
  return EntryKind::named;
}

} // namespace

EntryKind validate_entry(const SymbolEntry &entry) {
  if (entry.zero_word != 0)
    return EntryKind::invalid;
  if (all_zero(entry))
    return EntryKind::empty;
  if (entry.name[0] == 0)
    return EntryKind::invalid;
  return kind_of_name(entry.name);
}
