/*
 * Serves host files from memory, so that a path reads the same however often it is asked for. The
 * first successful take reads the file whole and keeps its bytes, time and writable flag in
 * files_; later takes and open_read work from that entry, and replace puts new contents in its
 * place. The kind, list and real_path queries go straight to the host and do not see replaced
 * contents.
 */
#include "pack/model/snapshot_files.h"

#include <algorithm>

#include "platform/emulated_pc/bytes_file.h"

namespace {

constexpr size_t piece_bytes = 1 << 16;

// The whole of an open file; false on a read error or past `most_bytes`.
// The bytes are read straight into room for the size the file had when it
// was opened, and one byte more, which shows whether it has grown since;
// what follows is read a piece at a time.
bool read_whole(HostFile &file, size_t most_bytes, std::vector<uint8_t> &out,
                std::string &problem, bool &too_large) {
  const uint64_t opened = file.opened_size();
  out.resize(opened < most_bytes ? size_t(opened) + 1 : piece_bytes);
  size_t have = 0;
  for (;;) {
    if (have == out.size()) {
      if (have > most_bytes) {
        too_large = true;
        problem = "it is larger than " + std::to_string(most_bytes) +
                  " bytes, more than any DOS program holds";
        return false;
      }
      // The cap leaves room for one byte beyond the limit: a file of exactly most_bytes reaches
      // its end with that byte free, while a longer one fills it and comes round to the refusal
      // above.
      out.resize(std::min(have + piece_bytes, most_bytes + 1));
    }
    const long got = file.read(out.data() + have, out.size() - have);
    if (got < 0) {
      problem = "cannot read it";
      return false;
    }
    if (got == 0) {
      // Cuts off the room not filled, including the spare byte, so a file that shrank after it was
      // opened gets no tail of zeros.
      out.resize(have);
      return true;
    }
    have += size_t(got);
  }
}

} // namespace

const FileSnapshot *SnapshotFiles::take(const std::string &path,
                                        std::string &problem, bool *too_large) {
  auto known = files_.find(path);
  if (known != files_.end())
    return &known->second;
  std::unique_ptr<HostFile> file = host_.open_read(path);
  if (!file) {
    problem = "cannot open it";
    return nullptr;
  }
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  bool larger = false;
  if (!read_whole(*file, most_bytes_, *bytes, problem, larger)) {
    // Written only when the read fails; a caller that passes the flag must set it beforehand. A
    // failure is not stored, so the next take tries the host again.
    if (too_large)
      *too_large = larger;
    return nullptr;
  }
  FileSnapshot snapshot{std::move(bytes), file->modified(),
                        file->owner_writable()};
  return &files_.emplace(path, std::move(snapshot)).first->second;
}

void SnapshotFiles::replace(const std::string &path,
                            std::shared_ptr<const std::vector<uint8_t>> bytes,
                            LocalTime modified) {
  files_[path] = FileSnapshot{std::move(bytes), modified, true};
}

HostFileKind SnapshotFiles::kind(const std::string &path) {
  return host_.kind(path);
}

bool SnapshotFiles::list(const std::string &dir,
                         std::vector<std::string> &names) {
  return host_.list(dir, names);
}

std::unique_ptr<HostFile> SnapshotFiles::open_read(const std::string &path) {
  // Noted before the attempt, so failed and repeated opens are listed too.
  opened_.push_back(path);
  std::string problem;
  const FileSnapshot *snapshot = take(path, problem);
  if (!snapshot)
    return nullptr;
  return std::make_unique<BytesFile>(snapshot->bytes, snapshot->modified,
                                     snapshot->owner_writable);
}

std::optional<std::string> SnapshotFiles::real_path(const std::string &path) {
  return host_.real_path(path);
}
