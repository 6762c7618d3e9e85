// kvnx-pack's file operations on Windows (write_fs.h), through the wide
// system calls, on paths in the inner form of windows_paths.h. A handle is
// the C runtime's descriptor of the system's handle. Windows has no
// owners or permission bits to give a file: the mode stands for the
// read-only attribute (no owner's write bit: read-only), which a file
// keeps through a move that replaces it. A file another program holds
// open (a virus scanner) is tried again for two seconds, then the step
// fails with EBUSY and the writes take back what they did.
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "pack/command/write_fs.h"
#include "platform/host/host_files.h"
#include "platform/host/windows_paths.h"

namespace {

// 100-nanosecond ticks from 1601 to 1970.
constexpr int64_t unix_epoch_ticks = 116444736000000000LL;
constexpr DWORD share_all =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int errno_of(DWORD error) {
  switch (error) {
  case ERROR_SUCCESS:
    return 0;
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_NAME:
    return ENOENT;
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS:
    return EEXIST;
  case ERROR_ACCESS_DENIED:
    return EACCES;
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
    return EBUSY;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return ENOSPC;
  case ERROR_WRITE_PROTECT:
    return EROFS;
  case ERROR_NOT_SUPPORTED:
  case ERROR_INVALID_FUNCTION:
    return EOPNOTSUPP;
  case ERROR_NOT_SAME_DEVICE:
    return EXDEV;
  case ERROR_TOO_MANY_LINKS:
    return EMLINK;
  default:
    return EIO;
  }
}

// The error of the call just made, 0 when it succeeded.
int result(bool ok) { return ok ? 0 : errno_of(GetLastError()); }

// The same, for a call that gives a file something not every volume keeps
// (a hard link, the read-only attribute): Wine answers a general failure
// on a volume without it (a FUSE-mounted FAT image), as Windows answers
// an invalid function on FAT.
int feature_result(bool ok) {
  if (ok)
    return 0;
  const DWORD error = GetLastError();
  return error == ERROR_GEN_FAILURE ? EOPNOTSUPP : errno_of(error);
}

std::wstring native(const std::string &path) {
  std::optional<std::wstring> name =
      system_path(absolute_host_path(path, host_current_dir()));
  return name ? *name : std::wstring();
}

// A step on a file that another program may hold for a moment.
template <typename Call> int patiently(Call call) {
  for (int tries = 0;; ++tries) {
    const int error = call();
    if (error != EBUSY || tries == 20)
      return error;
    Sleep(100);
  }
}

HANDLE handle_of(WriteFs::Handle handle) {
  return HANDLE(_get_osfhandle(handle));
}

int descriptor_of(HANDLE handle, WriteFs::Handle &out) {
  out = _open_osfhandle(intptr_t(handle), _O_BINARY);
  if (out >= 0)
    return 0;
  CloseHandle(handle);
  return EMFILE;
}

// The file's volume and number, and its attributes; false where it cannot
// be looked at. No handle stays open: a file held open by this process
// cannot be replaced or removed.
struct FileIdentity {
  DWORD volume = 0, high = 0, low = 0, attributes = 0;
};

bool identity_of(const std::wstring &path, FileIdentity &id) {
  HANDLE held = CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (held == INVALID_HANDLE_VALUE)
    return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(held, &info);
  CloseHandle(held);
  id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
        info.dwFileAttributes};
  return ok;
}

std::wstring folder_of(const std::wstring &path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

// Gives the read-only attribute back to the file `id` where it still
// stands under another name of its folder (the original's kept name, a
// hard link of it).
void read_only_again(const std::wstring &folder, const FileIdentity &id) {
  WIN32_FIND_DATAW entry{};
  HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic,
                                 &entry, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE)
    return;
  do {
    const std::wstring name = folder + L"\\" + entry.cFileName;
    FileIdentity other;
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        identity_of(name, other) && other.volume == id.volume &&
        other.high == id.high && other.low == id.low)
      SetFileAttributesW(name.c_str(), id.attributes);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

// `step` with the read-only attribute of `path` lifted, so that the file
// can be replaced or removed as on POSIX, and given back afterwards to the
// file itself: at `path` where the step failed, else wherever it still
// stands under another name.
template <typename Step> int writable_for(const std::wstring &path, Step step) {
  FileIdentity id;
  const bool read_only = identity_of(path, id) &&
                         (id.attributes & FILE_ATTRIBUTE_READONLY) &&
                         !(id.attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (!read_only)
    return step();
  DWORD lifted = id.attributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
  SetFileAttributesW(path.c_str(), lifted ? lifted : FILE_ATTRIBUTE_NORMAL);
  const int error = step();
  if (error != 0)
    SetFileAttributesW(path.c_str(), id.attributes);
  else
    read_only_again(folder_of(path), id);
  return error;
}

// 0 when the file at `path` could be moved or removed now: no other
// program holds it open without sharing its deletion.
int replaceable(const std::wstring &path) {
  HANDLE probe = CreateFileW(
      path.c_str(), DELETE, share_all, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (probe == INVALID_HANDLE_VALUE)
    return result(false);
  CloseHandle(probe);
  return 0;
}

// Whether the volume of `path` says it keeps hard links. One that does
// not may refuse a link as access denied (Wine on a FAT image does).
bool has_hard_links(const std::wstring &path) {
  HANDLE file =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  DWORD flags = 0;
  const bool known = file != INVALID_HANDLE_VALUE &&
                     GetVolumeInformationByHandleW(file, nullptr, 0, nullptr,
                                                   nullptr, &flags, nullptr, 0);
  if (file != INVALID_HANDLE_VALUE)
    CloseHandle(file);
  return !known || (flags & FILE_SUPPORTS_HARD_LINKS) != 0;
}

class WindowsWriteFs final : public WriteFs {
public:
  int status(const std::string &path, FileStatus &out) override {
    HANDLE handle = CreateFileW(
        native(path).c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
        OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
      return result(false);
    BY_HANDLE_FILE_INFORMATION info{};
    const int error = result(GetFileInformationByHandle(handle, &info));
    CloseHandle(handle);
    if (error != 0)
      return error;
    out = FileStatus{};
    out.device = info.dwVolumeSerialNumber;
    out.inode = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    out.size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const int64_t ticks =
        int64_t((uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                info.ftLastWriteTime.dwLowDateTime);
    out.modified_ns = (ticks - unix_epoch_ticks) * 100;
    out.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    return 0;
  }

  int read_all(const std::string &path, std::vector<uint8_t> &bytes) override {
    HANDLE handle =
        CreateFileW(native(path).c_str(), GENERIC_READ, share_all, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
      return result(false);
    // Read straight into room for the size the file has, and a byte more
    // that shows it has not grown; past that, room for a piece at a time.
    constexpr size_t piece = 65536;
    LARGE_INTEGER size{};
    bytes.resize(GetFileSizeEx(handle, &size) && size.QuadPart >= 0 &&
                         uint64_t(size.QuadPart) < (uint64_t(1) << 40)
                     ? size_t(size.QuadPart) + 1
                     : piece);
    size_t have = 0;
    DWORD got = 0;
    int error = 0;
    for (;;) {
      if (have == bytes.size())
        bytes.resize(have + piece);
      const DWORD ask = DWORD(std::min<size_t>(bytes.size() - have, 1u << 30));
      if ((error = result(ReadFile(handle, bytes.data() + have, ask, &got,
                                   nullptr))) != 0 ||
          got == 0)
        break;
      have += got;
    }
    bytes.resize(have);
    CloseHandle(handle);
    return error;
  }

  int list(const std::string &dir, std::vector<std::string> &names) override {
    names.clear();
    const std::wstring pattern = native(dir) + L"\\*";
    WIN32_FIND_DATAW entry{};
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
      return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : result(false);
    do {
      const std::wstring name = entry.cFileName;
      if (name != L"." && name != L"..")
        names.push_back(utf8_of(name));
    } while (FindNextFileW(find, &entry));
    const DWORD error = GetLastError();
    FindClose(find);
    return error == ERROR_NO_MORE_FILES ? 0 : errno_of(error);
  }

  int create_new(const std::string &path, Handle &handle) override {
    const std::wstring name = native(path);
    HANDLE made = INVALID_HANDLE_VALUE;
    const int error = patiently([&] {
      made = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, share_all,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      return result(made != INVALID_HANDLE_VALUE);
    });
    return error != 0 ? error : descriptor_of(made, handle);
  }

  int open_append(const std::string &path, Handle &handle) override {
    HANDLE opened =
        CreateFileW(native(path).c_str(), FILE_APPEND_DATA | GENERIC_READ,
                    share_all, nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
      return result(false);
    return descriptor_of(opened, handle);
  }

  int lock(Handle handle) override {
    OVERLAPPED whole{};
    if (LockFileEx(handle_of(handle),
                   LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                   MAXDWORD, MAXDWORD, &whole))
      return 0;
    const DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING
               ? EWOULDBLOCK
               : errno_of(error);
  }

  int write(Handle handle, const uint8_t *bytes, size_t count) override {
    while (count > 0) {
      DWORD wrote = 0;
      const DWORD ask = DWORD(count < (1u << 24) ? count : (1u << 24));
      if (!WriteFile(handle_of(handle), bytes, ask, &wrote, nullptr))
        return result(false);
      if (wrote == 0)
        return ENOSPC;
      bytes += wrote;
      count -= wrote;
    }
    return 0;
  }

  int flush(Handle handle) override {
    return result(FlushFileBuffers(handle_of(handle)));
  }
  int close(Handle handle) override { return _close(handle) == 0 ? 0 : EIO; }

  // Windows keeps no owner and group of the kind POSIX has.
  int set_owner(Handle, uint32_t, uint32_t) override { return EOPNOTSUPP; }

  int set_mode(Handle handle, uint32_t mode) override {
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(handle_of(handle), FileBasicInfo, &info,
                                      sizeof info))
      return result(false);
    const DWORD before = info.FileAttributes;
    if (mode & 0200)
      info.FileAttributes &= ~DWORD(FILE_ATTRIBUTE_READONLY);
    else
      info.FileAttributes |= FILE_ATTRIBUTE_READONLY;
    if (info.FileAttributes == before)
      return 0;
    if (info.FileAttributes == 0)
      info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return feature_result(SetFileInformationByHandle(
        handle_of(handle), FileBasicInfo, &info, sizeof info));
  }

  int set_time(Handle handle, int64_t modified_ns) override {
    const int64_t ticks = modified_ns / 100 + unix_epoch_ticks;
    FILETIME time{DWORD(uint64_t(ticks)), DWORD(uint64_t(ticks) >> 32)};
    return result(SetFileTime(handle_of(handle), nullptr, nullptr, &time));
  }

  // The original is given its second name only once no other program
  // holds it in a way that would keep it from being replaced, so that a
  // file in use is refused before anything of it is changed.
  int link(const std::string &from, const std::string &to) override {
    const std::wstring source = native(from), target = native(to);
    return patiently([&] {
      const int error = replaceable(source);
      if (error != 0)
        return error;
      if (CreateHardLinkW(target.c_str(), source.c_str(), nullptr))
        return 0;
      return GetLastError() == ERROR_ACCESS_DENIED && !has_hard_links(source)
                 ? EOPNOTSUPP
                 : feature_result(false);
    });
  }

  int rename_new(const std::string &from, const std::string &to) override {
    const std::wstring source = native(from), target = native(to);
    return patiently([&] {
      return result(
          MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH));
    });
  }

  int replace(const std::string &from, const std::string &to) override {
    const std::wstring source = native(from), target = native(to);
    return patiently([&] {
      return writable_for(target, [&] {
        return result(
            MoveFileExW(source.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
      });
    });
  }

  int remove(const std::string &path) override {
    const std::wstring name = native(path);
    return patiently([&] {
      return writable_for(name,
                          [&] { return result(DeleteFileW(name.c_str())); });
    });
  }

  // Every move above is written through: the folder needs nothing more.
  int flush_folder(const std::string &) override { return 0; }
};

} // namespace

WriteFs &host_write_fs() {
  static WindowsWriteFs fs;
  return fs;
}

bool unsupported_on_volume(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS ||
         error == EXDEV || error == EMLINK;
}
