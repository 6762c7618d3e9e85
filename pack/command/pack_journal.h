// The journal of one set of packed files put in place: a small file beside
// the program's first packed file that lists every file of the set (its
// name, the name its original is kept under, its temporary file, and the
// contents of both versions), and then says how far the run came:
//
//   kvnx-pack journal 1
//   file TAB target TAB keep_as TAB temporary TAB original TAB packed
//   ...
//   files        every temporary file is named; some may exist
//   commit       every packed file is complete: the set goes in place
//   undo         a failure: the set goes back to the originals
//
// Each line is written whole and flushed before the step it announces,
// so a run killed anywhere leaves a journal that says which way the set
// goes. The next run on the same program finishes a committed set and
// takes back any other, name by name, telling each version by its bytes.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "pack/command/write_fs.h"

struct JournalFile {
  std::string target;          // the name the packed bytes take
  std::string keep_as;         // where the original is kept; "" with an output
  std::string temp;            // the packed bytes until they are in place
  std::string original_digest; // "" with an output
  std::string packed_digest;
  // The run that wrote the journal holds both versions (the original's
  // only in place) and tells a name's bytes by comparing them: the same
  // answer as the digests give, without hashing every file it reads
  // again. Null in a journal read from the disk.
  const std::vector<uint8_t> *original_bytes = nullptr;
  const std::vector<uint8_t> *packed_bytes = nullptr;
};

struct Journal {
  std::vector<JournalFile> files;
  bool listed = false;
  bool committed = false;
  bool undoing = false;
};

// The journal of the set whose first packed file is `first_target`, and
// the temporary file of a target; both hidden beside it.
std::string journal_path(const std::string &first_target);
std::string temp_path(const std::string &target);

// The journal's first lines, up to "files".
std::string journal_head(const Journal &journal);
// False where the bytes are not a journal; a last line that was not
// written whole is not read.
bool read_journal(const std::vector<uint8_t> &bytes, Journal &journal);

// Each file of the set moved one way: true when every name holds what the
// way asks; otherwise `problem` names the step that failed or the name
// that holds neither version.
// `taken` is set where a name to be created was taken meanwhile by a file
// of someone else's.
bool finish_set(WriteFs &fs, const Journal &journal, std::string &problem,
                bool *taken = nullptr);
bool undo_set(WriteFs &fs, const Journal &journal, std::string &problem);

enum class Settled {
  nothing,  // no journal: no interrupted run
  finished, // an interrupted set was put in place
  undone,   // an interrupted set was taken back
  busy,     // another kvnx-pack holds the journal now
  stuck,    // the set can go neither way; the journal is left
};

struct Settlement {
  Settled how = Settled::nothing;
  std::string journal;
  std::string message;
  Journal read; // what the journal listed
};

// What an interrupted run left for the set whose first packed file is
// `first_target`, settled: finished when it was committed, else undone.
Settlement settle_interrupted(WriteFs &fs, const std::string &first_target);

// The folder of a path, "." for a bare name, and its last name.
std::string folder_of_path(const std::string &path);
std::string name_of_path(const std::string &path);
