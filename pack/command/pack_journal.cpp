/*
 * Writes and reads the text of a pack's journal, and moves the set it lists forward or back. What
 * each name holds now is compared with the two versions the journal knows, and the answer picks
 * the next step, so a pass stopped part way can be run again from the start. A later run comes in
 * by settle_interrupted, which locks the journal, reads it, settles the set and removes the
 * journal last. finish_set and undo_set also work for a run that still has the bytes in memory.
 */
#include "pack/command/pack_journal.h"

#include <errno.h>
#include <string.h>

#include "pack/command/content_digest.h"

namespace {

constexpr char first_line[] = "kvnx-pack journal 1";

// Names may hold any byte but NUL: the journal's separators are escaped.
std::string escaped(const std::string &name) {
  // A tab (9) becomes %09 and the percent sign itself %25, so a name that really contains the text
  // %09 comes back unchanged.
  std::string out;
  for (char c : name) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      static const char digits[] = "0123456789ABCDEF";
      out += '%';
      out += digits[uint8_t(c) >> 4];
      out += digits[uint8_t(c) & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Takes upper-case digits only, as escaped writes them: 'B' gives 11, while 'b' gives -1 and the
// whole line is refused.
int digit_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

bool unescaped(const std::string &text, std::string &name) {
  name.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      name += text[i];
      continue;
    }
    // Both digits must follow: in A%0 the sign is at 1, and 1 + 2 reaches the size 3, so the name
    // is refused.
    if (i + 2 >= text.size())
      return false;
    const int high = digit_value(text[i + 1]), low = digit_value(text[i + 2]);
    if (high < 0 || low < 0)
      return false;
    name += char(high << 4 | low);
    i += 2;
  }
  return true;
}

// Empty fields are kept, because a file line must split into six even when keep_as and the
// original's digest are empty.
std::vector<std::string> fields_of(const std::string &line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos;
       start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

// The digests are stored by the comma expression only after every test has passed. The names may
// already be filled in when this returns false, so the caller must drop the file then.
bool file_line(const std::string &line, JournalFile &file) {
  const std::vector<std::string> fields = fields_of(line);
  return fields.size() == 6 && fields[0] == "file" &&
         unescaped(fields[1], file.target) &&
         unescaped(fields[2], file.keep_as) &&
         unescaped(fields[3], file.temp) && !file.target.empty() &&
         !file.temp.empty() && (fields[4].empty() || fields[4].size() == 64) &&
         fields[5].size() == 64 &&
         (file.original_digest = fields[4], file.packed_digest = fields[5],
          true);
}

// Which version a name holds now.
enum class Holds { absent, original, packed, other, unreadable };

// What the run that holds both versions' bytes finds in a name; with an
// output there is no original to find.
Holds told_by_bytes(const std::vector<uint8_t> &bytes,
                    const JournalFile &file) {
  // Packed is asked first, so bytes equal to both versions count as packed; holds keeps the same
  // order for digests.
  if (bytes == *file.packed_bytes)
    return Holds::packed;
  return file.original_bytes && bytes == *file.original_bytes ? Holds::original
                                                              : Holds::other;
}

// A missing file is an answer here, not a failure; `problem` is set only when the result is
// unreadable.
Holds holds(WriteFs &fs, const std::string &path, const JournalFile &file,
            std::string &problem) {
  std::vector<uint8_t> bytes;
  const int error = fs.read_all(path, bytes);
  if (error == ENOENT)
    return Holds::absent;
  if (error != 0) {
    problem = "cannot read " + path + ": " + strerror(error);
    return Holds::unreadable;
  }
  if (file.packed_bytes)
    return told_by_bytes(bytes, file);
  const std::string digest = content_digest(bytes);
  if (digest == file.packed_digest)
    return Holds::packed;
  return digest == file.original_digest ? Holds::original : Holds::other;
}

bool step(int error, const char *what, const std::string &path,
          std::string &problem) {
  if (error != 0)
    problem = std::string(what) + " " + path + ": " + strerror(error);
  return error == 0;
}

// An absent file counts as removed, so a pass run a second time does not fail on what the first
// one already took away.
bool remove_if_there(WriteFs &fs, const std::string &path,
                     std::string &problem) {
  const int error = fs.remove(path);
  return error == ENOENT || step(error, "cannot remove", path, problem);
}

bool neither(const std::string &path, std::string &problem) {
  problem = path + " holds neither the original nor the packed file";
  return false;
}

// A second name for a file, by a hard link where the volume has them,
// else by moving it there: then, until the next step, the first name
// stands without a file.
bool name_again(WriteFs &fs, const std::string &from, const std::string &to,
                std::string &problem, bool &taken) {
  int error = fs.link(from, to);
  // Only a volume without links leads to the move; any other error, a taken name included, is
  // reported as it is.
  if (unsupported_on_volume(error))
    error = fs.rename_new(from, to);
  taken = error == EEXIST;
  return step(error, "cannot give a second name to", from + " as " + to,
              problem);
}

// Goes from target original, temp packed, through keep_as original, to target packed. It may start
// at any of these points, since it acts on what the names hold and not on a record of steps done.
bool finish_kept(WriteFs &fs, const JournalFile &file, std::string &problem,
                 bool &taken) {
  Holds target = holds(fs, file.target, file, problem);
  Holds kept = holds(fs, file.keep_as, file, problem);
  const Holds temp = holds(fs, file.temp, file, problem);
  if (target == Holds::unreadable || kept == Holds::unreadable ||
      temp == Holds::unreadable)
    return false;
  // Already in place: an earlier pass got this far with the file.
  if (target == Holds::packed && kept == Holds::original)
    return true;
  // Tested before the original is touched: without the packed bytes in temp there would be nothing
  // to put in its place.
  if (temp != Holds::packed)
    return neither(file.temp, problem);
  if (kept == Holds::absent && target == Holds::original) {
    if (!name_again(fs, file.target, file.keep_as, problem, taken))
      return false;
    kept = Holds::original;
    // Read again because it depends on how the second name was given: after a link the target
    // still holds the original, after a move it is absent.
    target = holds(fs, file.target, file, problem);
  }
  // The target is about to be replaced, so the original must stand under keep_as first. Only
  // foreign bytes there count as a taken name.
  if (kept != Holds::original) {
    taken = kept == Holds::other;
    return neither(file.keep_as, problem);
  }
  // Bytes that are neither version, perhaps changed since the pack began, are not overwritten.
  if (target != Holds::original && target != Holds::absent)
    return neither(file.target, problem);
  return step(fs.replace(file.temp, file.target), "cannot replace", file.target,
              problem);
}

// There is no original to keep, so the target must be absent or already packed; anything else
// there belongs to someone else.
bool finish_output(WriteFs &fs, const JournalFile &file, std::string &problem,
                   bool &taken) {
  const Holds target = holds(fs, file.target, file, problem);
  const Holds temp = holds(fs, file.temp, file, problem);
  if (target == Holds::unreadable || temp == Holds::unreadable)
    return false;
  // A run stopped between the link and the removal of temp leaves both names; only temp is still
  // to go.
  if (target == Holds::packed)
    return temp == Holds::absent || remove_if_there(fs, file.temp, problem);
  if (target != Holds::absent) {
    taken = true;
    return neither(file.target, problem);
  }
  if (temp != Holds::packed)
    return neither(file.temp, problem);
  // Where name_again had to move the file, temp is already gone, and remove_if_there accepts that.
  return name_again(fs, file.temp, file.target, problem, taken) &&
         remove_if_there(fs, file.temp, problem);
}

bool undo_kept(WriteFs &fs, const JournalFile &file, std::string &problem) {
  const Holds kept = holds(fs, file.keep_as, file, problem);
  if (kept == Holds::unreadable)
    return false;
  // Without the original under the kept name, this run never moved the
  // target: whatever it holds is not this run's to change.
  if (kept == Holds::original) {
    const Holds target = holds(fs, file.target, file, problem);
    if (target == Holds::unreadable)
      return false;
    // The target still has its original, so keep_as is only the second name and can go.
    if (target == Holds::original) {
      if (!remove_if_there(fs, file.keep_as, problem))
        return false;
    } else if (target == Holds::absent || target == Holds::packed) {
      // Replacing moves the original back in one step, both over packed bytes and into a name left
      // empty by a move.
      if (!step(fs.replace(file.keep_as, file.target), "cannot put back",
                file.target, problem))
        return false;
    } else {
      return neither(file.target, problem);
    }
  }
  // Temp goes last, once the target is right, so a failure above leaves it for the next try.
  return remove_if_there(fs, file.temp, problem);
}

// Only a target holding the packed bytes is removed; a foreign file under that name stays.
bool undo_output(WriteFs &fs, const JournalFile &file, std::string &problem) {
  const Holds target = holds(fs, file.target, file, problem);
  if (target == Holds::unreadable)
    return false;
  if (target == Holds::packed && !remove_if_there(fs, file.target, problem))
    return false;
  return remove_if_there(fs, file.temp, problem);
}

std::string list_of(const Journal &journal, bool kept) {
  std::string out;
  for (const JournalFile &file : journal.files) {
    const std::string &name = kept ? file.keep_as : file.target;
    if (name.empty())
      continue;
    out += (out.empty() ? "" : ", ") + name;
  }
  return out;
}

Settlement settled(Settled how, const std::string &journal,
                   const std::string &message) {
  Settlement result;
  result.how = how;
  result.journal = journal;
  result.message = message;
  return result;
}

Settlement settle_read(WriteFs &fs, const std::string &path,
                       const Journal &journal) {
  std::string problem;
  // An undo line outweighs an earlier commit: a set that was committed and then failed goes back.
  const bool finish = journal.committed && !journal.undoing;
  // Without the "files" line no target had been moved, so there is nothing to settle but the
  // journal itself.
  const bool done =
      !journal.listed || (finish ? finish_set(fs, journal, problem)
                                 : undo_set(fs, journal, problem));
  if (!done)
    return settled(Settled::stuck, path,
                   "an interrupted pack can be neither finished nor undone (" +
                       problem + "); " + path + " is left as it is");
  // The moves are flushed before the journal is removed, or a crash could lose a move together
  // with the record needed to repeat it.
  for (const JournalFile &file : journal.files)
    fs.flush_folder(folder_of_path(file.target));
  std::string removed;
  if (!step(fs.remove(path), "cannot remove", path, removed))
    return settled(Settled::stuck, path, removed);
  fs.flush_folder(folder_of_path(path));
  // No file line was read whole, so there are no names to report.
  if (journal.files.empty())
    return settled(Settled::undone, path,
                   "an interrupted pack had changed nothing; its journal " +
                       path + " was removed");
  if (finish) {
    const std::string kept = list_of(journal, true);
    return settled(Settled::finished, path,
                   "an interrupted pack was finished: " +
                       list_of(journal, false) + " packed" +
                       (kept.empty() ? "" : ", the originals kept as " + kept));
  }
  return settled(Settled::undone, path,
                 "an interrupted pack was undone: " + list_of(journal, false) +
                     " as they were");
}

} // namespace

// "/d/A.EXE" gives "/d", "/A.EXE" gives "/" and "A.EXE" gives ".".
std::string folder_of_path(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of_path(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// For "/d/A.EXE" this is "/d/.A.EXE.kvnx-pack". A later run finds the journal by this name alone,
// so it must come out the same for the same target.
std::string journal_path(const std::string &first_target) {
  return folder_of_path(first_target) + "/." + name_of_path(first_target) +
         ".kvnx-pack";
}

// In the target's own folder, so that putting it in place is a rename within one folder and not a
// copy.
std::string temp_path(const std::string &target) {
  return folder_of_path(target) + "/." + name_of_path(target) +
         ".kvnx-pack-new";
}

// Names are escaped but digests are not; file_line reads the fields back in this same order.
std::string journal_head(const Journal &journal) {
  std::string text = std::string(first_line) + "\n";
  for (const JournalFile &file : journal.files)
    text += "file\t" + escaped(file.target) + "\t" + escaped(file.keep_as) +
            "\t" + escaped(file.temp) + "\t" + file.original_digest + "\t" +
            file.packed_digest + "\n";
  return text + "files\n";
}

bool read_journal(const std::vector<uint8_t> &bytes, Journal &journal) {
  journal = Journal{};
  const std::string text(bytes.begin(), bytes.end());
  std::vector<std::string> lines;
  // Only text ended by a newline becomes a line, so a torn "comm" at the end is dropped and the
  // set counts as not committed.
  for (size_t start = 0, end;
       (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // A run killed while writing its first line has written nothing else.
  if (lines.empty())
    return text.empty() || std::string(first_line).rfind(text, 0) == 0;
  if (lines[0] != first_line)
    return false;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    // Before "files" only file lines may come, and after it only "commit" and "undo"; anything
    // else means the bytes are not a journal.
    if (!journal.listed) {
      JournalFile file;
      if (line == "files")
        journal.listed = true;
      else if (file_line(line, file))
        journal.files.push_back(file);
      else
        return false;
    } else if (line == "commit") {
      journal.committed = true;
    } else if (line == "undo") {
      journal.undoing = true;
    } else {
      return false;
    }
  }
  return true;
}

// Stops at the first file that fails, leaving earlier ones in place; the caller may then undo the
// set or leave it. `taken` is written only on failure.
bool finish_set(WriteFs &fs, const Journal &journal, std::string &problem,
                bool *taken) {
  bool name_taken = false;
  for (const JournalFile &file : journal.files)
    if (!(file.keep_as.empty() ? finish_output(fs, file, problem, name_taken)
                               : finish_kept(fs, file, problem, name_taken))) {
      if (taken)
        *taken = name_taken;
      return false;
    }
  return true;
}

bool undo_set(WriteFs &fs, const Journal &journal, std::string &problem) {
  bool all = true;
  // Every file is taken back that can be, the first problem said.
  for (size_t i = journal.files.size(); i-- > 0;) {
    // The last file is taken back first, the reverse of finish_set.
    const JournalFile &file = journal.files[i];
    std::string own;
    if (!(file.keep_as.empty() ? undo_output(fs, file, own)
                               : undo_kept(fs, file, own))) {
      if (all)
        problem = own;
      all = false;
    }
  }
  return all;
}

Settlement settle_interrupted(WriteFs &fs, const std::string &first_target) {
  const std::string path = journal_path(first_target);
  WriteFs::Handle handle = -1;
  // A missing journal must come back as ENOENT here, which is how the usual case of no interrupted
  // run is told.
  int error = fs.open_append(path, handle);
  if (error == ENOENT)
    return Settlement{};
  if (error != 0)
    return settled(Settled::stuck, path,
                   "cannot open " + path + ": " + strerror(error));
  Settlement result;
  // Locked before it is read, so that a journal still being written by a live run is reported as
  // busy and not settled under it.
  error = fs.lock(handle);
  std::vector<uint8_t> bytes;
  Journal journal;
  if (error == EWOULDBLOCK || error == EAGAIN)
    result = settled(Settled::busy, path,
                     "another kvnx-pack is writing these files (" + path + ")");
  else if (error != 0 || (error = fs.read_all(path, bytes)) != 0)
    result = settled(Settled::stuck, path,
                     "cannot read " + path + ": " + strerror(error));
  else if (!read_journal(bytes, journal))
    result = settled(Settled::stuck, path,
                     path + " is not a journal of kvnx-pack; it is left as it "
                            "is");
  else
    result = settle_read(fs, path, journal);
  // Filled in for every outcome from here on, so the caller can name the files; it is empty when
  // the journal could not be read.
  result.read = journal;
  // Closed only after the set is settled, so the lock covers all the moves.
  fs.close(handle);
  return result;
}
