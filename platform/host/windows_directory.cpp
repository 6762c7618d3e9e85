/*
 * Lists a folder through the system's find calls, appending to the caller's vector and turning the
 * ordinary ends of a search into success.
 */
#include "platform/host/windows_directory.h"

#include "platform/host/windows_paths.h"

DWORD read_windows_directory(const std::wstring &native,
                             std::vector<WindowsEntry> &entries) {
  std::wstring pattern = native;
  if (pattern.empty() || pattern.back() != L'\\')
    pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // No match at all means an empty folder, such as a drive root, which has no "." entry to find.
    return error == ERROR_FILE_NOT_FOUND ? DWORD(ERROR_SUCCESS) : error;
  }
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..")
      entries.push_back(WindowsEntry{utf8_of(name), data.dwFileAttributes});
  } while (FindNextFileW(find, &data));
  // Taken before the handle is closed, which may change it.
  const DWORD error = GetLastError();
  FindClose(find);
  return error == ERROR_NO_MORE_FILES ? DWORD(ERROR_SUCCESS) : error;
}
