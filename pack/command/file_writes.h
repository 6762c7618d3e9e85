// Putting a set of packed files in place, whole or not at all. Each is
// written to a temporary file beside its target and flushed; a journal
// beside the first target (pack_journal.h) lists the set before anything
// is written and says, once every file is complete, that the set goes in
// place. The moves follow: in place, the original is first given its new
// name (a hard link, so that its name never stands empty), then the packed
// file is renamed over it; on a volume without hard links the original is
// moved to its new name instead, and between that move and the packed
// file's own the name stands empty, the journal naming both. With an
// output, the packed file takes the new name. A failure takes every file back; a run killed anywhere leaves a
// journal by which the next run finishes the set or takes it back.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "pack/command/write_fs.h"
#include "platform/emulated_pc/dos_names.h"

struct PlannedWrite {
  std::string target;   // the host path the packed bytes take
  std::string keep_as;  // where the original is kept; "" with an output
  std::string original; // the original file, for its owner, mode and time
  const std::vector<uint8_t> *bytes = nullptr;
  // What the packed bytes were made from, which the original must still
  // hold; null: whatever it holds when the writes begin.
  const std::vector<uint8_t> *read_bytes = nullptr;
};

enum class WriteOutcome {
  written,
  refused,   // nothing was changed; `reason` says why
  failed,    // nothing was changed
  unfinished // the set stands part way; the journal is left for the next run
};

struct WriteResult {
  WriteOutcome outcome = WriteOutcome::written;
  std::string reason; // backup_exists, output_exists, changed, busy
  std::string message;
  std::vector<std::string> notes; // what of the originals was not kept
};

// Refused before anything changes when a name to be created exists, also
// as DOS sees names: letter case aside.
WriteResult write_packed(const std::vector<PlannedWrite> &plan, bool keep_time,
                         WriteFs &fs = host_write_fs());

// `path` with its extension (or none) replaced by `extension` (".EXK"),
// in lower case where the name's own extension is.
std::string with_extension(const std::string &path,
                           const std::string &extension);
