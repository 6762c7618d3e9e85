/*
 * Carries paths between three spellings: the user's, the inner one with "/" between pieces, and
 * the wide one the system calls take. User text enters through inner_path, which works by the
 * letters alone and never asks the disk. An absolute inner path then goes to system_path, which
 * takes out its dots and builds the result with user_form_path and wide_of; inner_of_system goes
 * the other way through utf8_of and inner_path. The functions share no state, and text stays UTF-8
 * until the last step.
 */
#include "platform/host/windows_paths.h"

#include <windows.h>

#include <vector>

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string slashed(std::string path) {
  for (char &c : path)
    if (c == '\\')
      c = '/';
  return path;
}

// The drive of an inner absolute path, "/C:" for "/C:/a"; none for a
// path below no drive (the files of the tests, held in memory).
std::string drive_of(const std::string &inner) {
  if (inner.size() >= 3 && inner[0] == '/' && is_letter(inner[1]) &&
      inner[2] == ':')
    return inner.substr(0, 3);
  return "";
}

} // namespace

std::wstring wide_of(const std::string &text) {
  if (text.empty())
    return {};
  // The first call only measures. The length is passed explicitly, so no terminator is counted,
  // and a failed call leaves an empty string.
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(),
                                       int(text.size()), nullptr, 0);
  std::wstring wide(size_t(size > 0 ? size : 0), L'\0');
  if (size > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(),
                        size);
  return wide;
}

std::string utf8_of(const std::wstring &text) {
  if (text.empty())
    return {};
  const int size = WideCharToMultiByte(
      CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(size_t(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()),
                        narrow.data(), size, nullptr, nullptr);
  return narrow;
}

std::string inner_path(const std::string &given, const std::string &cwd) {
  std::string path = slashed(given);
  // Once slashed, \\?\UNC\srv\data reads //?/UNC/srv/data; dropping seven characters and adding
  // "/" gives //srv/data. \\?\C:\a becomes C:/a and goes on to the drive case.
  if (path.rfind("//?/", 0) == 0) // the system's own prefix
    path =
        path.rfind("//?/UNC/", 0) == 0 ? "/" + path.substr(7) : path.substr(4);
  if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':') {
    std::string drive = std::string("/") + upper(path[0]) + ":";
    std::string rest = path.substr(2);
    if (rest.empty() || rest[0] != '/') // C:name: from that drive's root
      rest = "/" + rest;
    return rest == "/" ? drive : drive + rest;
  }
  // Must come before the test for one leading "/", which would put the drive of `cwd` in front of
  // a share.
  if (path.rfind("//", 0) == 0)
    return path;
  if (path.size() >= 3 && path[0] == '/' && is_letter(path[1]) &&
      path[2] == ':' && (path.size() == 3 || path[3] == '/'))
    return path; // already in the inner form
  if (!path.empty() && path[0] == '/')
    return drive_of(cwd) + path;
  return path;
}

std::string user_form_path(const std::string &inner) {
  std::string path = inner;
  if (path.size() >= 3 && path[0] == '/' && is_letter(path[1]) &&
      path[2] == ':') {
    path = path.substr(1);
    // A bare C: would mean the drive's current folder to Windows, so the root is written C:\.
    if (path.size() == 2)
      path += '/';
  }
  for (char &c : path)
    if (c == '/')
      c = '\\';
  return path;
}

// "." and ".." taken out as Windows itself takes them out of a path
// without the \\?\ prefix: by the letters, ".." never above the drive or
// the share. `keep` pieces at the front are the drive's or the share's.
std::string without_dots(const std::string &inner, size_t keep) {
  std::vector<std::string> pieces;
  std::string piece;
  // The added "/" closes the last piece.
  for (char c : inner + "/") {
    if (c != '/') {
      piece += c;
      continue;
    }
    if (piece == "..") {
      // With `keep` 2, //srv/data/x/../../a drops x, ignores the second "..", and ends as
      // //srv/data/a.
      if (pieces.size() > keep)
        pieces.pop_back();
    } else if (!piece.empty() && piece != ".") {
      pieces.push_back(piece);
    }
    piece.clear();
  }
  std::string path = inner.rfind("//", 0) == 0 ? "/" : "";
  for (const std::string &kept : pieces)
    path += "/" + kept;
  return path.empty() ? "/" : path;
}

std::optional<std::wstring> system_path(const std::string &given) {
  const bool share = given.rfind("//", 0) == 0;
  const std::string inner = without_dots(given, share ? 2 : 1);
  if (inner.size() >= 3 && inner[0] == '/' && is_letter(inner[1]) &&
      inner[2] == ':') {
    std::string rest = inner.substr(3);
    if (rest.empty())
      rest = "/";
    return L"\\\\?\\" + wide_of(std::string(1, upper(inner[1])) + ":" +
                                user_form_path(rest));
  }
  if (inner.rfind("//", 0) == 0 && inner.size() > 2)
    return L"\\\\?\\UNC\\" + wide_of(user_form_path(inner.substr(2)));
  return std::nullopt;
}

std::string inner_of_system(const std::wstring &path) {
  // The "/C:" counts only for a rooted path without a drive: \a becomes /C:/a.
  std::string inner = inner_path(utf8_of(path), "/C:");
  // A folder's trailing separator, which the system sometimes keeps.
  while (inner.size() > 3 && inner.back() == '/')
    inner.pop_back();
  return inner;
}

bool reserved_device_name(const std::string &path) {
  const size_t slash = path.find_last_of("/\\:");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Cut at the first dot, then trim spaces: "nul .tar.gz" becomes "nul ", then NUL.
  const size_t dot = name.find('.');
  if (dot != std::string::npos)
    name.resize(dot);
  while (!name.empty() && (name.back() == ' '))
    name.pop_back();
  for (char &c : name)
    c = upper(c);
  for (const char *device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (name == device)
      return true;
  return name.size() == 4 &&
         (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) &&
         name[3] >= '1' && name[3] <= '9';
}
