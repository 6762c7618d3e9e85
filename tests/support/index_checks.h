// KVNX.COM's index of the UniqueTable (ReadSymbolSlots, whose slots live in
// the paragraphs of the symbol table that the walk has read), checked
// against the plain search from the first record upwards, for the fuzz
// target fuzz_unique_index and the replay of its findings.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// An index input: a byte whose bit 0 picks the kind, then
//  - walks (bit 0 clear): tables, each a two-byte count and two bytes an
//    entry, searched entry after entry as the walk does, through the
//    index and by the plain search, with lookups between (see
//    index_checks.cpp);
//  - a whole run (bit 0 set): a run input (safety_checked_run.h), whose
//    walk over the symbol table is watched entry by entry and whose
//    UniqueTable and duplicate count must be the plain search's. In the
//    build with KVNX_INDEX_IN_READ_SYMBOLS that walk uses KVNX.COM's index.
std::vector<std::string> faults_of_index_input(const uint8_t *data,
                                               size_t size);

// A walks input of the tables given, each entry as its two bytes.
std::vector<uint8_t>
encode_index_walks(const std::vector<std::vector<uint16_t>> &tables);
