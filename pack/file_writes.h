// Putting the packed files in place, whole or not at all. Each is written
// to a temporary file in its target's folder and flushed; only when every
// one is there are they moved into place, the original kept under its new
// name by a hard link, so that its name never stands empty. A failure on
// the way takes back whatever was done. Interrupting signals wait until
// the files stand one way or the other.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct PlannedWrite {
  std::string target;   // the host path the packed bytes take
  std::string keep_as;  // where the original is kept; "" when it stays
  std::string original; // the original file, for its mode and time
  const std::vector<uint8_t> *bytes = nullptr;
};

enum class WriteOutcome { written, refused, failed };

struct WriteResult {
  WriteOutcome outcome = WriteOutcome::written;
  std::string message; // for a refusal or a failure
};

// Refused before anything changes when a name to be created exists.
WriteResult write_packed(const std::vector<PlannedWrite> &plan, bool keep_time);

// `path` with its extension (or none) replaced by `extension` (".EXK"),
// in lower case where the name's own extension is.
std::string with_extension(const std::string &path,
                           const std::string &extension);
