// UniqueTables side by side in one test: each search runs with the run
// state holding its own table, and the tables are compared byte for byte.
#pragma once

#include <vector>

#include "program/ground/run_state.h"

// One search of one table: the run state holds that table meanwhile, and
// `count` follows its record count.
template <class Search>
bool search_table(const SymbolEntry &entry, uint16_t table, uint16_t &count,
                  Search find) {
  state.unique_table = table;
  state.unique_count = count;
  const bool found = find(entry);
  count = state.unique_count;
  return found;
}

// The bytes of `count` paragraphs from `segment` on, through the current
// machine.
inline std::vector<uint8_t> bytes_of_table(uint16_t segment, uint16_t count) {
  std::vector<uint8_t> bytes(size_t(count) * 16);
  for (uint16_t i = 0; i < count; ++i)
    pc().copy_from(FarPtr{0, uint16_t(segment + i)}, bytes.data() + i * 16, 16);
  return bytes;
}
