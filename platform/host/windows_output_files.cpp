// The files a run writes, on Windows (byte_sinks.h). The file is opened
// with every kind of sharing, as a POSIX open leaves others free to read.
// NUL, the null device, is written as it is, as /dev/null is on POSIX;
// the other names kept for devices are refused.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/host/byte_sinks.h"
#include "platform/host/host_files.h"
#include "platform/host/windows_paths.h"

namespace {

bool null_device(const std::string &path) {
  std::string name = path;
  for (char &c : name)
    c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
  return name == "NUL" || name == "NUL:" || name == "//./NUL" ||
         name == "\\\\.\\NUL";
}

HANDLE open_output(const std::wstring &path, DWORD how) {
  return CreateFileW(path.c_str(), GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, how, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::optional<std::wstring> output_path(const std::string &path) {
  return system_path(absolute_host_path(path, host_current_dir()));
}

} // namespace

FILE *HostOutputFiles::open_unchanged(const std::string &path, bool &made) {
  made = false;
  std::optional<std::wstring> native = null_device(path)
                                           ? std::optional<std::wstring>(L"NUL")
                                           : output_path(path);
  if (!native || (!null_device(path) && reserved_device_name(path))) {
    errno = EINVAL;
    return nullptr;
  }
  HANDLE handle = open_output(*native, CREATE_NEW);
  made = handle != INVALID_HANDLE_VALUE;
  if (!made && GetLastError() == ERROR_FILE_EXISTS)
    handle = open_output(*native, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    return nullptr;
  }
  const int fd = _open_osfhandle(intptr_t(handle), _O_WRONLY | _O_BINARY);
  FILE *file = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (!file) {
    fd < 0 ? CloseHandle(handle) : _close(fd);
    if (made)
      DeleteFileW(native->c_str());
  }
  return file;
}

bool HostOutputFiles::empty(FILE *file) {
  HANDLE handle = HANDLE(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  if (GetFileType(handle) != FILE_TYPE_DISK)
    return true;
  LARGE_INTEGER start{};
  return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) &&
         SetEndOfFile(handle);
}

void HostOutputFiles::take_away(const std::string &path) {
  if (std::optional<std::wstring> native = output_path(path))
    DeleteFileW(native->c_str());
}
