/*
 * Answers the host file calls on Windows by turning each inner path into a wide system path,
 * asking the system, and turning names back on the way out. The path "/" has no system
 * counterpart: it stands for the set of drives and is handled before any conversion. open_read
 * relies on kind to choose what may be opened, then hands the open handle to a WindowsFile, which
 * closes it. The free functions at the end turn names given by the user into inner paths and back.
 */
#include "platform/host/windows_files.h"

#include <windows.h>

#include "platform/host/host_files.h"
#include "platform/host/local_time.h"
#include "platform/host/windows_directory.h"
#include "platform/host/windows_paths.h"

namespace {

// 100-nanosecond ticks from 1601 to 1970.
constexpr int64_t unix_epoch_ticks = 116444736000000000LL;

// Ticks are 100 ns, so 10,000,000 make a second: a time 25,000,000 ticks past the 1970 epoch gives
// 2.
int64_t unix_seconds(const FILETIME &time) {
  const int64_t ticks =
      int64_t((uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return (ticks - unix_epoch_ticks) / 10000000;
}

class WindowsFile final : public HostFile {
public:
  // Takes over the handle. The info is a snapshot from the opening, so the time and the read-only
  // state do not follow later changes to the file.
  WindowsFile(HANDLE handle, const BY_HANDLE_FILE_INFORMATION &info)
      : handle_(handle), info_(info) {}
  ~WindowsFile() override { CloseHandle(handle_); }

  long read(uint8_t *dest, size_t bytes) override {
    size_t done = 0;
    while (done < bytes) {
      // ReadFile counts in 32 bits, so a larger request goes in pieces of at most 1 GiB.
      const DWORD ask = DWORD(std::min<size_t>(bytes - done, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(handle_, dest + done, ask, &got, nullptr))
        return -1;
      // Success with no bytes is the end of the file: the caller gets a short count, or 0, and not
      // -1.
      if (got == 0)
        break;
      done += got;
    }
    return long(done);
  }
  bool seek(uint64_t offset) override {
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(offset);
    return SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) != 0;
  }
  LocalTime modified() const override {
    return local_time_of(unix_seconds(info_.ftLastWriteTime));
  }
  // The read-only attribute, as DOS sees it.
  bool owner_writable() const override {
    return (info_.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
  }

private:
  HANDLE handle_;
  BY_HANDLE_FILE_INFORMATION info_;
};

bool drives_root(const std::string &path) { return path == "/"; }

} // namespace

HostFileKind WindowsFiles::kind(const std::string &path) {
  if (drives_root(path))
    return HostFileKind::directory;
  std::optional<std::wstring> native = system_path(path);
  if (!native)
    return HostFileKind::missing;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(native->c_str(), GetFileExInfoStandard, &data))
    return HostFileKind::missing;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    return HostFileKind::directory;
  // A name the system keeps for a device is never one of our files.
  if (reserved_device_name(path) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE))
    return HostFileKind::other;
  return HostFileKind::regular;
}

bool WindowsFiles::list(const std::string &dir,
                        std::vector<std::string> &names) {
  // Cleared before anything can fail, so a false return leaves the list empty, even where part of
  // the folder was read.
  names.clear();
  if (drives_root(dir)) {
    const DWORD drives = GetLogicalDrives();
    // Bit 0 is drive A, so a mask of 12 (bits 2 and 3) gives "C:" and "D:".
    for (int letter = 0; letter < 26; ++letter)
      if (drives & (1u << letter))
        names.push_back(std::string(1, char('A' + letter)) + ":");
    return true;
  }
  std::optional<std::wstring> native = system_path(dir);
  if (!native)
    return false;
  std::vector<WindowsEntry> entries;
  if (read_windows_directory(*native, entries) != ERROR_SUCCESS)
    return false;
  for (WindowsEntry &entry : entries)
    names.push_back(std::move(entry.name));
  return true;
}

std::unique_ptr<HostFile> WindowsFiles::open_read(const std::string &path) {
  // kind says regular only after system_path gave a value for this path, which is why the result
  // below is used without a test.
  if (kind(path) != HostFileKind::regular)
    return nullptr;
  std::optional<std::wstring> native = system_path(path);
  HANDLE handle =
      CreateFileW(native->c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  // Checked again on the handle itself, since the name may have come to mean something else after
  // kind looked at it.
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<WindowsFile>(handle, info);
}

std::optional<std::string> WindowsFiles::real_path(const std::string &path) {
  // The system calls take the name up to its first null, so a longer name would resolve as a
  // different, shorter one.
  if (path.find('\0') != std::string::npos)
    return std::nullopt;
  if (drives_root(path))
    return path;
  std::optional<std::wstring> native = system_path(path);
  if (!native)
    return std::nullopt;
  // The system takes "." and ".." out of a \\?\ path only through its
  // full path; the handle then gives the name as the volume keeps it.
  std::wstring full(native->size() + MAX_PATH, L'\0');
  const DWORD length = GetFullPathNameW(native->c_str(), DWORD(full.size()),
                                        full.data(), nullptr);
  // When the buffer is too small the call returns the size it needs, not 0, so both cases must be
  // caught before resizing.
  if (length == 0 || length >= full.size())
    return std::nullopt;
  full.resize(length);
  // Access 0 is enough to ask for the name and needs no right to read the contents; the backup
  // flag is what lets a folder be opened.
  HANDLE handle = CreateFileW(
      full.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return std::nullopt;
  std::wstring final_path(32768, L'\0');
  const DWORD got = GetFinalPathNameByHandleW(
      handle, final_path.data(), DWORD(final_path.size()), VOLUME_NAME_DOS);
  CloseHandle(handle);
  // The file exists but its final name cannot be told, so the full path, with links not followed,
  // is the answer.
  if (got == 0 || got >= final_path.size())
    return inner_of_system(full);
  final_path.resize(got);
  return inner_of_system(final_path);
}

std::string host_current_dir() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring dir(size, L'\0');
  const DWORD got = GetCurrentDirectoryW(size, dir.data());
  if (got == 0 || got >= size)
    return "/C:";
  dir.resize(got);
  return inner_of_system(dir);
}

bool written_as_path(const std::string &given) {
  return given.find_first_of("/\\:") != std::string::npos;
}

std::string absolute_host_path(const std::string &given,
                               const std::string &cwd) {
  std::string path = inner_path(given, cwd);
  // What inner_path leaves without a leading slash is taken as relative and put under cwd.
  return !path.empty() && path[0] == '/' ? path : cwd + "/" + path;
}

std::optional<std::string> refused_host_name(const std::string &given) {
  if (!reserved_device_name(given))
    return std::nullopt;
  return given + ": a name Windows keeps for a device";
}

std::string host_form(const std::string &given) {
  return inner_path(given, host_current_dir());
}

std::string path_shown(const std::string &path) { return user_form_path(path); }
