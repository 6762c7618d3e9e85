#include "platform/web/web_files.h"

#include "platform/emulated_pc/bytes_file.h"
#include "platform/web/page_bridge.h"

namespace {

constexpr const char *folder = "/";

// The name of a file in the folder, "" for any other path: the folder
// itself, or a path below another directory, which does not exist here.
std::string name_in_folder(const std::string &path) {
  if (path.size() < 2 || path[0] != '/' ||
      path.find('/', 1) != std::string::npos)
    return "";
  return path.substr(1);
}

} // namespace

uint8_t *WebFiles::add(const std::string &name, size_t size,
                       LocalTime modified) {
  Entry &entry = entries_[name];
  entry.bytes = std::make_shared<std::vector<uint8_t>>(size);
  entry.modified = modified;
  not_found_.erase(name);
  return entry.bytes->data();
}

const WebFiles::Entry *WebFiles::find(const std::string &path) {
  std::string name = name_in_folder(path);
  if (name.empty())
    return nullptr;
  auto known = entries_.find(name);
  if (known != entries_.end())
    return &known->second;
  if (!fetching_ || not_found_.count(name))
    return nullptr;
  if (!kvnx_page_fetch(name.c_str())) {
    not_found_.insert(name);
    return nullptr;
  }
  known = entries_.find(name);
  return known == entries_.end() ? nullptr : &known->second;
}

HostFileKind WebFiles::kind(const std::string &path) {
  if (path == folder)
    return HostFileKind::directory;
  return find(path) ? HostFileKind::regular : HostFileKind::missing;
}

bool WebFiles::list(const std::string &dir, std::vector<std::string> &names) {
  if (fetching_ || dir != folder)
    return false;
  for (const auto &entry : entries_)
    names.push_back(entry.first);
  return true;
}

std::unique_ptr<HostFile> WebFiles::open_read(const std::string &path) {
  const Entry *entry = find(path);
  if (!entry)
    return nullptr;
  // The user's own files: DOS may open them for writing, which the
  // emulated PC never does to a host file.
  return std::make_unique<BytesFile>(entry->bytes, entry->modified, true);
}

// The one folder holds no links, "." or "..": a path that names something
// is already the path of what it names.
std::optional<std::string> WebFiles::real_path(const std::string &path) {
  if (kind(path) == HostFileKind::missing)
    return std::nullopt;
  return path;
}
