#include "platform/emulated_pc/dos_paths.h"

#include <vector>

#include "platform/emulated_pc/dos_names.h"

namespace {

using Components = std::vector<std::string>;

Components split(const std::string &path) {
  Components parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      if (i > start)
        parts.emplace_back(path, start, i - start);
      start = i + 1;
    }
  return parts;
}

std::string join(const Components &parts) {
  size_t length = 0;
  for (const std::string &part : parts)
    length += 1 + part.size();
  if (length == 0)
    return "/";
  std::string path;
  path.reserve(length);
  for (const std::string &part : parts) {
    path += '/';
    path += part;
  }
  return path;
}

// `name` with the case of each ASCII letter turned over; "" when it has
// none, and so no spelling in another case.
std::string other_case(const std::string &name) {
  std::string turned = name;
  bool letters = false;
  for (char &c : turned) {
    if (c >= 'a' && c <= 'z')
      c = char(c - 32);
    else if (c >= 'A' && c <= 'Z')
      c = char(c + 32);
    else
      continue;
    letters = true;
  }
  return letters ? turned : "";
}

std::string entry_path(const std::string &dir, const std::string &name) {
  return (dir == "/" ? "" : dir) + "/" + name;
}

} // namespace

std::string stored_entry_name(const std::string &dir, const std::string &name,
                              HostFiles &files) {
  // The name itself needs no listing: a directory of thousands of files
  // is not read whole for each file opened in it. Found as it is and not
  // in the other case, it is stored as it is spelled. A volume that
  // ignores letter case finds both, whatever it stores; so does one that
  // holds twins of the name, and only the listing tells which.
  if (files.kind(entry_path(dir, name)) != HostFileKind::missing) {
    const std::string turned = other_case(name);
    if (turned.empty() ||
        files.kind(entry_path(dir, turned)) == HostFileKind::missing)
      return name;
  }
  std::vector<std::string> names;
  if (!files.list(dir, names))
    return name;
  std::string best;
  for (const std::string &entry : names) {
    if (entry == name)
      return entry;
    if (same_dos_name(entry, name) && (best.empty() || entry < best))
      best = entry;
  }
  return best.empty() ? name : best;
}

namespace {

// The name a component means to DOS. A name whose only full stop is its
// last character has no extension: "B." is the file B, as DOS reads it. A
// full stop after an extension ("A.B.") stays and names nothing.
std::string dos_name_of(const std::string &part) {
  if (part.size() > 1 && part.find('.') == part.size() - 1)
    return part.substr(0, part.size() - 1);
  return part;
}

bool starts_under(const Components &path, const Components &root) {
  if (path.size() < root.size())
    return false;
  for (size_t i = 0; i < root.size(); ++i)
    if (path[i] != root[i])
      return false;
  return true;
}

} // namespace

std::string resolve_dos_path(const std::string &dos_path, const DriveMap &map,
                             HostFiles &files) {
  std::string rest = dos_path;
  int drive = 'C' - 'A';
  bool drive_given = rest.size() >= 2 && rest[1] == ':';
  if (drive_given) {
    char letter = dos_upper(rest[0]);
    if (letter < 'A' || letter > 'Z')
      return "";
    drive = letter - 'A';
    rest = rest.substr(2);
  }
  const std::string &root_dir = map.roots[drive];
  if (root_dir.empty())
    return "";
  Components root = split(root_dir);
  bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  bool from_start = !absolute && drive == 'C' - 'A';
  Components path = from_start ? split(map.start_dir) : root;
  // ".." stops at the drive's root, or at the host's root when the run
  // started outside drive C:'s directory.
  size_t floor = from_start && !starts_under(path, root) ? 0 : root.size();
  for (const std::string &part : split(rest)) {
    if (part == ".")
      continue;
    if (part == "..") {
      if (path.size() <= floor)
        return "";
      path.pop_back();
      continue;
    }
    path.push_back(stored_entry_name(join(path), dos_name_of(part), files));
  }
  return join(path);
}
