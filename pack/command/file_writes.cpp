#include "pack/command/file_writes.h"

#include <errno.h>
#include <string.h>

#include <set>

#include "pack/command/content_digest.h"
#include "pack/command/pack_journal.h"
#include "platform/host/host_files.h"

namespace {

constexpr uint32_t set_id_bits = 06000;
constexpr char unchanged[] = "; nothing was changed";

std::string error_text(const std::string &what, const std::string &path,
                       int error) {
  return what + " " + path_shown(path) + ": " + strerror(error);
}

WriteResult outcome(WriteOutcome how, const std::string &message,
                    const std::string &reason = "") {
  WriteResult result;
  result.outcome = how;
  result.reason = reason;
  result.message = message;
  return result;
}

const std::string &new_name(const PlannedWrite &write) {
  return write.keep_as.empty() ? write.target : write.keep_as;
}

// 0 where no file answers to `path`, also as DOS reads names; EEXIST with
// the name that stands there; or the error that kept it from being told.
int look_for(WriteFs &fs, const std::string &path, std::string &standing) {
  FileStatus status;
  int error = fs.status(path, status);
  if (error == 0) {
    standing = name_of_path(path);
    return EEXIST;
  }
  if (error != ENOENT)
    return error;
  std::vector<std::string> names;
  if ((error = fs.list(folder_of_path(path), names)) != 0)
    return error;
  for (const std::string &name : names)
    if (same_dos_name(name, name_of_path(path))) {
      standing = name;
      return EEXIST;
    }
  return 0;
}

WriteResult first_refusal(WriteFs &fs, const std::vector<PlannedWrite> &plan) {
  for (size_t i = 0; i < plan.size(); ++i) {
    const std::string &name = new_name(plan[i]);
    const char *reason =
        plan[i].keep_as.empty() ? "output_exists" : "backup_exists";
    for (size_t j = 0; j < i; ++j)
      if (folder_of_path(new_name(plan[j])) == folder_of_path(name) &&
          same_dos_name(name_of_path(new_name(plan[j])), name_of_path(name)))
        return outcome(WriteOutcome::refused,
                       path_shown(name) + " would be written twice" + unchanged,
                       reason);
    std::string standing;
    const int error = look_for(fs, name, standing);
    if (error == EEXIST)
      return outcome(WriteOutcome::refused,
                     path_shown(name) + " already exists" +
                         (standing == name_of_path(name)
                              ? ""
                              : " as " + standing +
                                    ", which DOS takes for the same name") +
                         unchanged,
                     reason);
    if (error != 0)
      return outcome(WriteOutcome::failed,
                     error_text("cannot look for", name, error) + unchanged);
  }
  return WriteResult{};
}

// One run's writes of a set, step by step; each step false with the
// result said.
class SetWriter {
public:
  SetWriter(WriteFs &fs, const std::vector<PlannedWrite> &plan, bool keep_time)
      : fs_(fs), plan_(plan), keep_time_(keep_time), originals_(plan.size()),
        original_bytes_(plan.size()) {}

  WriteResult run() {
    result_ = first_refusal(fs_, plan_);
    if (result_.outcome != WriteOutcome::written || !read_originals() ||
        !begin_journal())
      return result_;
    const bool placed = write_temps() && still_unchanged() &&
                        journal_line("commit") && move_all() && flushed();
    if (placed)
      end_journal();
    fs_.close(journal_handle_);
    return result_;
  }

private:
  bool fail(WriteOutcome how, const std::string &message,
            const std::string &reason = "") {
    std::vector<std::string> notes = std::move(result_.notes);
    result_ = outcome(how, message, reason);
    result_.notes = std::move(notes);
    return false;
  }

  bool read_original(size_t i) {
    const PlannedWrite &write = plan_[i];
    FileStatus after;
    std::vector<uint8_t> &bytes = original_bytes_[i];
    int error = fs_.status(write.original, originals_[i]);
    if (error == 0)
      error = fs_.read_all(write.original, bytes);
    if (error == 0)
      error = fs_.status(write.original, after);
    if (error != 0)
      return fail(WriteOutcome::failed,
                  error_text("cannot read", write.original, error) + unchanged);
    if (!after.same_file(originals_[i]) ||
        (write.read_bytes && bytes != *write.read_bytes))
      return fail(WriteOutcome::refused,
                  write.original + " changed since it was read" + unchanged,
                  "changed");
    JournalFile file;
    file.target = write.target;
    file.keep_as = write.keep_as;
    file.temp = temp_path(write.target);
    if (!write.keep_as.empty()) {
      file.original_digest = content_digest(bytes);
      file.original_bytes = &bytes;
    } else {
      // With an output the original is only compared: its memory goes
      // back for the reads that follow.
      std::vector<uint8_t>().swap(bytes);
    }
    file.packed_digest = content_digest(*write.bytes);
    file.packed_bytes = write.bytes;
    journal_.files.push_back(file);
    return true;
  }

  bool read_originals() {
    for (size_t i = 0; i < plan_.size(); ++i)
      if (!read_original(i))
        return false;
    return true;
  }

  bool begin_journal() {
    journal_path_ = journal_path(plan_[0].target);
    int error = fs_.create_new(journal_path_, journal_handle_);
    if (error == EEXIST)
      return fail(WriteOutcome::refused,
                  "another kvnx-pack is writing these files (" +
                      path_shown(journal_path_) + ")" + unchanged,
                  "busy");
    if (error != 0)
      return fail(
          WriteOutcome::failed,
          error_text("cannot write in", folder_of_path(journal_path_), error) +
              unchanged);
    const std::string head = journal_head(journal_);
    if ((error = fs_.lock(journal_handle_)) == 0 &&
        (error = fs_.write(journal_handle_,
                           reinterpret_cast<const uint8_t *>(head.data()),
                           head.size())) == 0 &&
        (error = fs_.flush(journal_handle_)) == 0)
      error = fs_.flush_folder(folder_of_path(journal_path_));
    if (error == 0) {
      journal_.listed = true;
      return true;
    }
    fs_.close(journal_handle_);
    fs_.remove(journal_path_);
    return fail(WriteOutcome::failed,
                error_text("cannot write", journal_path_, error) + unchanged);
  }

  bool journal_line(const char *line) {
    const std::string text = std::string(line) + "\n";
    int error =
        fs_.write(journal_handle_,
                  reinterpret_cast<const uint8_t *>(text.data()), text.size());
    if (error == 0)
      error = fs_.flush(journal_handle_);
    if (error == 0)
      return true;
    return take_back(error_text("cannot write", journal_path_, error));
  }

  // The owner, the group and then the mode of the original: where the
  // owner cannot be kept, a set-user-ID or set-group-ID bit is not given
  // to a file of another owner. A volume without owners or permission
  // bits (FAT) keeps none of them.
  int take_attributes(WriteFs::Handle handle, size_t i) {
    const FileStatus &original = originals_[i];
    uint32_t mode = original.mode;
    int error = fs_.set_owner(handle, original.owner, original.group);
    if (error != 0 && !unsupported_on_volume(error))
      return error;
    if (error != 0 && (mode & set_id_bits) != 0) {
      mode &= ~set_id_bits;
      result_.notes.push_back("the set-user-ID and set-group-ID bits of " +
                              path_shown(plan_[i].target) +
                              " were dropped, since its owner and group could "
                              "not be kept");
    }
    error = fs_.set_mode(handle, mode);
    if (error != 0 && !unsupported_on_volume(error))
      return error;
    return keep_time_ ? fs_.set_time(handle, original.modified_ns) : 0;
  }

  bool write_temp(size_t i) {
    const std::string temp = journal_.files[i].temp;
    WriteFs::Handle handle = -1;
    int error = fs_.create_new(temp, handle);
    if (error != 0) {
      // A file that stood there is not this run's to take back.
      journal_.files.resize(i);
      return take_back(error_text("cannot write", temp, error));
    }
    const std::vector<uint8_t> &bytes = *plan_[i].bytes;
    error = fs_.write(handle, bytes.data(), bytes.size());
    if (error == 0)
      error = take_attributes(handle, i);
    if (error == 0)
      error = fs_.flush(handle);
    const int closed = fs_.close(handle);
    if (error == 0)
      error = closed;
    return error == 0 || take_back(error_text("cannot write", temp, error));
  }

  bool write_temps() {
    for (size_t i = 0; i < plan_.size(); ++i)
      if (!write_temp(i))
        return false;
    return flush_folders(false);
  }

  // Every folder of the set made durable; after the moves, a failure
  // leaves the journal for the next run to make sure of them.
  bool flush_folders(bool placed) {
    std::set<std::string> folders;
    for (const PlannedWrite &write : plan_)
      if (folders.insert(folder_of_path(write.target)).second) {
        const int error = fs_.flush_folder(folder_of_path(write.target));
        if (error == 0)
          continue;
        const std::string problem = error_text(
            "cannot flush the folder", folder_of_path(write.target), error);
        if (!placed)
          return take_back(problem);
        return fail(WriteOutcome::unfinished,
                    "the packed files are in place, but " + problem +
                        ": a power loss may undo part of it; the next "
                        "kvnx-pack on this program makes sure of the set (" +
                        path_shown(journal_path_) + ")");
      }
    return true;
  }

  bool flushed() { return flush_folders(true); }

  // Before the first move: every original is still the file that was read.
  bool still_unchanged() {
    for (size_t i = 0; i < plan_.size(); ++i) {
      FileStatus now;
      const int error = fs_.status(plan_[i].original, now);
      if (error == 0 && now.same_file(originals_[i]))
        continue;
      // A file that could not be looked at is not said to have changed.
      if (error != 0 && error != ENOENT)
        return take_back(
            error_text("cannot look at", plan_[i].original, error));
      take_back(plan_[i].original + " changed since it was read");
      if (result_.outcome == WriteOutcome::failed) {
        result_.outcome = WriteOutcome::refused;
        result_.reason = "changed";
      }
      return false;
    }
    return true;
  }

  bool move_all() {
    std::string problem;
    bool taken = false;
    if (finish_set(fs_, journal_, problem, &taken))
      return true;
    if (!journal_line("undo"))
      return false;
    take_back(problem);
    // Another program created a name this run was to create: the same
    // refusal as had the name stood there from the start.
    if (taken && result_.outcome == WriteOutcome::failed) {
      result_.outcome = WriteOutcome::refused;
      result_.reason =
          plan_[0].keep_as.empty() ? "output_exists" : "backup_exists";
    }
    return false;
  }

  // Every file back as it was, the journal removed; false always, with
  // the result that says what stands on the disk.
  bool take_back(const std::string &problem) {
    std::string undo_problem;
    if (!undo_set(fs_, journal_, undo_problem))
      return fail(WriteOutcome::unfinished,
                  problem + "; taking the files back failed too (" +
                      undo_problem +
                      "): the next kvnx-pack on this program takes them back "
                      "(" +
                      path_shown(journal_path_) + ")");
    // Until the folders hold the files taken back, a power loss may bring
    // back part of the set: the journal stays for the next run.
    const std::string unflushed = unflushed_folder();
    if (!unflushed.empty())
      return fail(WriteOutcome::unfinished,
                  problem + "; every file was taken back, but " + unflushed +
                      ": a power loss may undo part of it; the next "
                      "kvnx-pack on this program makes sure of it (" +
                      path_shown(journal_path_) + ")");
    const int error = fs_.remove(journal_path_);
    if (error != 0)
      return fail(WriteOutcome::unfinished,
                  problem + "; every file was taken back, but " +
                      error_text("cannot remove", journal_path_, error) +
                      ": the next kvnx-pack on this program removes it");
    fs_.flush_folder(folder_of_path(journal_path_));
    return fail(WriteOutcome::failed, problem + unchanged);
  }

  // Every folder of the set flushed: "" or the first that could not be.
  std::string unflushed_folder() {
    std::set<std::string> folders;
    for (const PlannedWrite &write : plan_) {
      const std::string folder = folder_of_path(write.target);
      if (!folders.insert(folder).second)
        continue;
      const int error = fs_.flush_folder(folder);
      if (error != 0)
        return error_text("cannot flush the folder", folder, error);
    }
    return "";
  }

  // The set is in place and durable: a journal that outlived a failure
  // here would only be found settled by the next run.
  void end_journal() {
    const int error = fs_.remove(journal_path_);
    if (error != 0)
      result_.notes.push_back(
          error_text("cannot remove", journal_path_, error) +
          "; the next kvnx-pack on this program removes it");
    else
      fs_.flush_folder(folder_of_path(journal_path_));
  }

  WriteFs &fs_;
  const std::vector<PlannedWrite> &plan_;
  bool keep_time_;
  std::vector<FileStatus> originals_;
  // Each original's bytes as read: the moves tell the names by them.
  std::vector<std::vector<uint8_t>> original_bytes_;
  Journal journal_;
  std::string journal_path_;
  WriteFs::Handle journal_handle_ = -1;
  WriteResult result_;
};

} // namespace

std::string with_extension(const std::string &path,
                           const std::string &extension) {
  const size_t slash = path.rfind('/');
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  std::string stem = path;
  bool lower = false;
  if (dot != std::string::npos && dot > name) {
    stem = path.substr(0, dot);
    const std::string own = path.substr(dot + 1);
    lower = !own.empty() && own.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") ==
                                std::string::npos;
  }
  std::string added = extension;
  if (lower)
    for (char &c : added)
      c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return stem + added;
}

WriteResult write_packed(const std::vector<PlannedWrite> &plan, bool keep_time,
                         WriteFs &fs) {
  if (plan.empty())
    return WriteResult{};
  return SetWriter(fs, plan, keep_time).run();
}
