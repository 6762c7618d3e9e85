// The writes of file_writes.h on Windows. Each packed file is written to a
// new file beside its target, flushed to the disk, and moved into place
// with MoveFileExW (replacing, written through); the original is kept
// under its new name by a hard link first, or where the volume has none
// (FAT) by a move, the one moment at which the target's name stands
// empty. The read-only attribute and the times of the original are kept. A
// file that another program holds open (a virus scanner) is tried again
// for a moment, then the whole is refused with every file as it was.
// Ctrl-C waits until the files stand one way or the other.
#include <errno.h>
#include <string.h>
#include <windows.h>

#include <set>

#include "pack/file_writes.h"
#include "platform/host/host_files.h"
#include "platform/host/windows_paths.h"

namespace {

std::string folder_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::wstring native(const std::string &path) {
  std::optional<std::wstring> name =
      system_path(absolute_host_path(path, host_current_dir()));
  return name ? *name : std::wstring();
}

// The system's error of the last call that failed, taken at once: freeing
// a string on the way back may change the system's own.
DWORD last_error = 0;

bool noted(bool ok) {
  if (!ok)
    last_error = GetLastError();
  return ok;
}

bool exists(const std::string &path) {
  const std::wstring name = native(path);
  if (noted(GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES))
    return true;
  return last_error != ERROR_FILE_NOT_FOUND &&
         last_error != ERROR_PATH_NOT_FOUND;
}

bool in_use(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED;
}

std::string error_text(DWORD error) {
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
    return strerror(ENOENT);
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS:
    return strerror(EEXIST);
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return strerror(ENOSPC);
  case ERROR_WRITE_PROTECT:
    return strerror(EROFS);
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
    return "the file is in use by another program";
  case ERROR_ACCESS_DENIED:
    return strerror(EACCES);
  default:
    return strerror(EIO);
  }
}

std::string failure(const std::string &what, const std::string &path,
                    DWORD error) {
  return what + " " + path_shown(path) + ": " + error_text(error);
}

// A call on a file that another program may hold for a moment: tried
// again for about two seconds while the system says the file is in use.
template <typename Call> bool patiently(Call call) {
  for (int tries = 0;; ++tries) {
    if (noted(call()))
      return true;
    if (!in_use(last_error) || tries == 20)
      return false;
    Sleep(100);
  }
}

// Ctrl-C and Ctrl-Break are passed over while the files change.
class HeldInterrupts {
public:
  HeldInterrupts() { SetConsoleCtrlHandler(nullptr, TRUE); }
  ~HeldInterrupts() { SetConsoleCtrlHandler(nullptr, FALSE); }
};

struct TempFile {
  std::string path;
  bool placed = false;
};

struct Original {
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  FILETIME written{};
};

bool read_original(const std::string &path, Original &original) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  const std::wstring name = native(path);
  if (!noted(GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)))
    return false;
  original.attributes = data.dwFileAttributes;
  original.written = data.ftLastWriteTime;
  return true;
}

HANDLE new_temp(const PlannedWrite &write, std::string &path) {
  static unsigned counter = 0;
  for (int tries = 0; tries < 100; ++tries) {
    path = folder_of(write.target) + "/." + base_of(write.target) +
           ".kvnx-pack-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(GetTickCount() + counter++);
    const std::wstring name = native(path);
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (noted(handle != INVALID_HANDLE_VALUE) ||
        last_error != ERROR_FILE_EXISTS)
      return handle;
  }
  return INVALID_HANDLE_VALUE;
}

// The packed bytes in a new file beside the target, flushed, with the
// original's modification time if kept.
bool write_temp(const PlannedWrite &write, bool keep_time, TempFile &temp,
                Original &original, std::string &problem) {
  if (!read_original(write.original, original)) {
    problem = failure("cannot read", write.original, last_error);
    return false;
  }
  std::string path;
  HANDLE handle = new_temp(write, path);
  if (handle == INVALID_HANDLE_VALUE) {
    problem = failure("cannot write in", folder_of(write.target), last_error);
    return false;
  }
  temp.path = path;
  const std::vector<uint8_t> &bytes = *write.bytes;
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    DWORD wrote = 0;
    const DWORD ask = DWORD(std::min<size_t>(bytes.size() - done, 1u << 24));
    ok = noted(WriteFile(handle, bytes.data() + done, ask, &wrote, nullptr) &&
               wrote > 0);
    done += wrote;
  }
  ok = ok && noted((!keep_time ||
                    SetFileTime(handle, nullptr, nullptr, &original.written)) &&
                   FlushFileBuffers(handle));
  if (!noted(CloseHandle(handle)) && ok) {
    problem = failure("cannot write", temp.path, last_error);
    return false;
  }
  if (!ok)
    problem = failure("cannot write", temp.path, last_error);
  return ok;
}

constexpr DWORD through = MOVEFILE_WRITE_THROUGH;

bool move(const std::string &from, const std::string &to, DWORD how) {
  const std::wstring source = native(from), target = native(to);
  return patiently(
      [&] { return MoveFileExW(source.c_str(), target.c_str(), how) != 0; });
}

// A new name for an existing file without replacing anything there: a
// hard link, or where the volume has none, a move.
bool new_name(const std::string &from, const std::string &to) {
  const std::wstring source = native(from), target = native(to);
  if (patiently([&] {
        return CreateHardLinkW(target.c_str(), source.c_str(), nullptr) != 0;
      }))
    return true;
  const DWORD error = last_error;
  if (error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED &&
      error != ERROR_NOT_SAME_DEVICE && error != ERROR_TOO_MANY_LINKS)
    return false;
  if (exists(to)) {
    last_error = ERROR_FILE_EXISTS;
    return false;
  }
  return move(from, to, through);
}

// Whether the file could be moved away now: another program that holds
// it open without sharing its deletion keeps it where it is.
bool movable(const std::string &path) {
  const std::wstring name = native(path);
  return patiently([&] {
    HANDLE handle =
        CreateFileW(name.c_str(), DELETE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
      return false;
    CloseHandle(handle);
    return true;
  });
}

void set_attributes(const std::string &path, DWORD attributes) {
  SetFileAttributesW(native(path).c_str(), attributes);
}

// One packed file into place. In place, the original is first kept under
// its new name; with an output, nothing that exists is replaced.
bool place(const PlannedWrite &write, TempFile &temp, const Original &original,
           std::string &problem) {
  const DWORD read_only = original.attributes & FILE_ATTRIBUTE_READONLY;
  if (write.keep_as.empty()) {
    if (!move(temp.path, write.target, through)) {
      problem = failure("cannot create", write.target, last_error);
      return false;
    }
    temp.placed = true;
    set_attributes(write.target, original.attributes);
    return true;
  }
  // Nothing is changed for a file that could not then be replaced.
  if (!movable(write.target)) {
    problem = failure("cannot replace", write.target, last_error);
    return false;
  }
  if (!new_name(write.target, write.keep_as)) {
    problem = failure("cannot keep the original as", write.keep_as, last_error);
    return false;
  }
  // A read-only file is not replaced: the attribute is lifted for the
  // move, then given to both names again.
  if (read_only)
    set_attributes(write.target, original.attributes & ~read_only);
  if (!move(temp.path, write.target, MOVEFILE_REPLACE_EXISTING | through)) {
    problem = failure("cannot replace", write.target, last_error);
    if (!exists(write.target))
      move(write.keep_as, write.target, through);
    else
      DeleteFileW(native(write.keep_as).c_str());
    set_attributes(write.target, original.attributes);
    return false;
  }
  set_attributes(write.keep_as, original.attributes);
  set_attributes(write.target, original.attributes);
  temp.placed = true;
  return true;
}

// Takes a placed file back: the original returns to its name.
void take_back(const PlannedWrite &write) {
  set_attributes(write.target, FILE_ATTRIBUTE_NORMAL);
  if (write.keep_as.empty())
    DeleteFileW(native(write.target).c_str());
  else
    move(write.keep_as, write.target, MOVEFILE_REPLACE_EXISTING | through);
}

std::string refused_name(const PlannedWrite &write) {
  const std::string &name =
      write.keep_as.empty() ? write.target : write.keep_as;
  return exists(name) ? path_shown(name) + " already exists" : "";
}

// Names that Windows sees as one: letter case is not told apart.
std::string folded(const std::string &path) {
  std::string name = absolute_host_path(path, host_current_dir());
  for (char &c : name)
    c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
  return name;
}

std::string first_refusal(const std::vector<PlannedWrite> &plan) {
  std::set<std::string> names;
  for (const PlannedWrite &write : plan) {
    const std::string refusal = refused_name(write);
    if (!refusal.empty())
      return refusal;
    for (const std::string &name : {write.target, write.keep_as}) {
      if (!name.empty() && reserved_device_name(name))
        return path_shown(name) + ": a name Windows keeps for a device";
      if (!name.empty() && !names.insert(folded(name)).second)
        return path_shown(name) + " would be written twice";
    }
  }
  return "";
}

} // namespace

std::string with_extension(const std::string &path,
                           const std::string &extension) {
  const size_t slash = path.find_last_of("/\\");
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

WriteResult write_packed(const std::vector<PlannedWrite> &plan,
                         bool keep_time) {
  const std::string refusal = first_refusal(plan);
  if (!refusal.empty())
    return WriteResult{WriteOutcome::refused,
                       refusal + "; nothing was changed"};
  HeldInterrupts held;
  std::vector<TempFile> temps(plan.size());
  std::vector<Original> originals(plan.size());
  std::string problem;
  size_t placed = 0;
  bool ok = true;
  for (size_t i = 0; i < plan.size() && ok; ++i)
    ok = write_temp(plan[i], keep_time, temps[i], originals[i], problem);
  while (ok && placed < plan.size()) {
    ok = place(plan[placed], temps[placed], originals[placed], problem);
    if (ok)
      ++placed;
  }
  if (!ok)
    while (placed > 0) {
      --placed;
      take_back(plan[placed]);
      set_attributes(plan[placed].target, originals[placed].attributes);
    }
  for (const TempFile &temp : temps)
    if (!temp.path.empty() && !temp.placed)
      DeleteFileW(native(temp.path).c_str());
  if (!ok)
    return WriteResult{WriteOutcome::failed, problem + "; nothing was changed"};
  return WriteResult{};
}
