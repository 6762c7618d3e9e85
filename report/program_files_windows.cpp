// The program's directory and file on Windows (program_files.h). The
// system follows a link itself when the file is opened; the directory the
// program is shown in is the one its opened file lies in, so that its
// overlay files are found beside the file the link leads to.
#include <errno.h>
#include <string.h>
#include <windows.h>

#include <algorithm>

#include "platform/host/local_time.h"
#include "platform/host/windows_paths.h"
#include "report/alias_file.h"
#include "report/program_files.h"

// The length 9 counts the slash, the NUL and seven letters; without it the string would end at the
// NUL and be just "/".
const std::string ProgramFiles::directory("/\0program", 9);
const char *const ProgramFiles::alias = "KVNXPROG.EXE";

OpenedProgram::~OpenedProgram() {
  if (handle)
    CloseHandle(HANDLE(handle));
}

// Each handle on the file reads at its own offset, as pread does.
long OpenedProgram::read_at(uint64_t offset, uint8_t *dest,
                            size_t bytes) const {
  // The offset goes with each call in two 32-bit halves, so readers sharing this handle need no
  // common file position: 0x100000010 becomes OffsetHigh 1 and Offset 0x10.
  OVERLAPPED at{};
  at.Offset = DWORD(offset);
  at.OffsetHigh = DWORD(offset >> 32);
  DWORD got = 0;
  // A long has 32 bits on Windows; asking for at most 1 GiB keeps the returned count from turning
  // negative and passing for an error.
  const DWORD ask = DWORD(std::min<size_t>(bytes, 1u << 30));
  // Given an offset, a read starting at or past the end fails with ERROR_HANDLE_EOF, which callers
  // must see as 0 bytes, not as an error.
  if (!ReadFile(HANDLE(handle), dest, ask, &got, &at))
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return long(got);
}

uint64_t OpenedProgram::opened_size() const { return size; }

LocalTime OpenedProgram::modified_time() const {
  return local_time_of(modified);
}

bool OpenedProgram::owner_writable() const { return !read_only; }

namespace {

// 100-nanosecond ticks from 1601 to 1970.
constexpr int64_t unix_epoch_ticks = 116444736000000000LL;

ProgramPlace failed(ProgramPlace &place, const std::string &problem) {
  place.problem = problem;
  place.dir.clear();
  return place;
}

// The system's code is turned into an errno value so that strerror words the message; a file
// locked by another process therefore reads as a denied permission.
std::string cannot_open(DWORD error) {
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
    errno = ENOENT;
    break;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
    errno = EACCES;
    break;
  default:
    errno = EIO;
  }
  return std::string("cannot open: ") + strerror(errno);
}

} // namespace

void ProgramFiles::show(ProgramPlace place) {
  place_ = std::move(place);
  keep_start();
}

ProgramFiles::~ProgramFiles() = default;

// The directory itself gives ".", and the directory followed by "/A.OVL" gives "A.OVL". The slash
// is checked as well, so that a longer name that merely begins with the same bytes stays a host
// path.
std::optional<std::string> ProgramFiles::inside(const std::string &path) const {
  if (path == directory)
    return ".";
  if (path.size() <= directory.size() ||
      path.compare(0, directory.size(), directory) != 0 ||
      path[directory.size()] != '/')
    return std::nullopt;
  return path.substr(directory.size() + 1);
}

namespace {

std::string in_place(const std::string &dir, const std::string &here) {
  return here == "." ? dir : dir + "/" + here;
}

} // namespace

HostFileKind ProgramFiles::kind(const std::string &path) {
  const auto here = inside(path);
  if (!here)
    return host_.kind(path);
  // The alias is answered before the host is asked, so a real file of that name beside the program
  // is hidden by it, here and in open_read().
  if (*here == alias)
    return HostFileKind::regular;
  return place_.dir.empty() ? HostFileKind::missing
                            : host_.kind(in_place(place_.dir, *here));
}

bool ProgramFiles::list(const std::string &dir,
                        std::vector<std::string> &names) {
  const auto here = inside(dir);
  if (!here)
    return host_.list(dir, names);
  if (place_.dir.empty() || !host_.list(in_place(place_.dir, *here), names))
    return false;
  // The program is an entry of its directory under its alias, so that the
  // alias is the name it is found by, whatever else differs from it only
  // in letter case there.
  if (*here == "." &&
      std::find(names.begin(), names.end(), alias) == names.end())
    names.push_back(alias);
  return true;
}

std::unique_ptr<HostFile> ProgramFiles::open_read(const std::string &path) {
  const auto here = inside(path);
  if (!here)
    return host_.open_read(path);
  // The file is null after show() with an empty place. start_ is passed as it stands now, so
  // program_start() has to run before DOS opens the alias if the bytes are to be read once.
  if (*here == alias)
    return place_.file ? std::make_unique<AliasFile>(place_.file, start_)
                       : nullptr;
  return place_.dir.empty() ? nullptr
                            : host_.open_read(in_place(place_.dir, *here));
}

// The NUL in the directory's name means the host could not resolve such a path, so it counts as
// its own real path.
std::optional<std::string> ProgramFiles::real_path(const std::string &path) {
  return inside(path) ? std::optional<std::string>(path)
                      : host_.real_path(path);
}

ProgramPlace find_program_place(const std::string &path) {
  ProgramPlace place;
  const std::string inner = absolute_host_path(path, host_current_dir());
  std::optional<std::wstring> native = system_path(inner);
  if (!native || reserved_device_name(path))
    return failed(place, "cannot open: a name Windows keeps for a device");
  HANDLE handle =
      CreateFileW(native->c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return failed(place, cannot_open(GetLastError()));
  // The object owns the handle from here on, so each later return that drops it also closes the
  // file.
  auto file = std::make_shared<OpenedProgram>();
  file->handle = handle;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = EINVAL;
    return failed(place, "cannot open: not a regular file");
  }
  const int64_t ticks =
      int64_t((uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
              info.ftLastWriteTime.dwLowDateTime);
  // Ticks become whole seconds: 25000000 ticks past the start of 1970 give 2.
  file->modified = (ticks - unix_epoch_ticks) / 10000000;
  file->read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  file->size =
      (uint64_t(info.nFileSizeHigh) << 32) | uint64_t(info.nFileSizeLow);
  std::wstring final_path(32768, L'\0');
  // On success the result is the length without the closing NUL; for too small a buffer it is the
  // size needed, and on failure 0. Only a value from 1 to below the buffer's size is thus a path.
  // Otherwise the directory comes from the path as given.
  const DWORD got = GetFinalPathNameByHandleW(
      handle, final_path.data(), DWORD(final_path.size()), VOLUME_NAME_DOS);
  std::string real = inner;
  if (got > 0 && got < final_path.size()) {
    final_path.resize(got);
    real = inner_of_system(final_path);
  }
  const size_t slash = real.rfind('/');
  // For "/A.EXE" the part before the slash is empty, and an empty dir means that no program is
  // shown, so the root is written out as "/".
  place.dir = slash == 0 ? "/" : real.substr(0, slash);
  place.name = real.substr(slash + 1);
  place.file = std::move(file);
  return place;
}
