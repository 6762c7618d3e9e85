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

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool same_but_case(const std::string &a, const std::string &b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i]))
      return false;
  return true;
}

bool all_lower_case(const std::string &text) {
  bool letters = false;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z')
      return false;
    letters = letters || (c >= 'a' && c <= 'z');
  }
  return letters;
}

} // namespace

const char *const WebFiles::program_alias = "KVNXPROG.EXE";

std::pair<std::string, std::string> folder_and_name(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return {"", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string dos_spelling(const std::string &name) {
  std::string spelt = name;
  for (char &c : spelt)
    c = upper(c);
  return spelt;
}

std::vector<std::string> spellings_of(const std::string &name,
                                      const std::string &given) {
  std::vector<std::string> spellings;
  if (same_but_case(name, given)) {
    spellings.push_back(given);
  } else if (all_lower_case(given)) {
    std::string lowered = name;
    for (char &c : lowered)
      c = lower(c);
    spellings.push_back(lowered);
  }
  if (spellings.empty() || spellings[0] != name)
    spellings.push_back(name);
  return spellings;
}

uint8_t *WebFiles::add(const std::string &path, size_t size,
                       LocalTime modified) {
  Entry &entry = entries_[path];
  entry.bytes = std::make_shared<std::vector<uint8_t>>(size);
  entry.modified = modified;
  not_found_.erase(path);
  return entry.bytes->data();
}

void WebFiles::show(const std::string &folder, const std::string &program) {
  folder_ = folder;
  program_ = program;
}

std::string WebFiles::key_of(const std::string &path) const {
  const std::string name = name_in_folder(path);
  if (name.empty())
    return "";
  if (!program_.empty() && same_but_case(name, program_alias))
    return program_;
  return folder_.empty() ? name : folder_ + "/" + name;
}

const WebFiles::Entry *WebFiles::find(const std::string &path) {
  const std::string key = key_of(path);
  if (key.empty())
    return nullptr;
  auto known = entries_.find(key);
  if (known != entries_.end())
    return &known->second;
  // Only the page's own folder is fetched from, and only by a plain name.
  if (!fetching_ || not_found_.count(key) || key.find('/') != std::string::npos)
    return nullptr;
  return fetch(key);
}

// The first spelling of `name` that the folder has, kept under `name` as
// well, so that DOS finds it again as it asked for it.
const WebFiles::Entry *WebFiles::fetch(const std::string &name) {
  // DOS may ask again in another letter case for a file it has found (to
  // learn the name a directory stores): the server's folder is read as a
  // volume that ignores letter case, and the file is not asked for again.
  for (const auto &[known, entry] : entries_)
    if (same_but_case(known, name)) {
      const Entry found = entry;
      return &(entries_[name] = found);
    }
  for (const std::string &spelling : spellings_of(name, given_)) {
    auto known = entries_.find(spelling);
    if (known == entries_.end() && !not_found_.count(spelling)) {
      if (kvnx_page_fetch(spelling.c_str()))
        known = entries_.find(spelling);
      else
        not_found_.insert(spelling);
    }
    if (known != entries_.end())
      return &(entries_[name] = known->second);
  }
  not_found_.insert(name);
  return nullptr;
}

HostFileKind WebFiles::kind(const std::string &path) {
  if (path == folder)
    return HostFileKind::directory;
  return find(path) ? HostFileKind::regular : HostFileKind::missing;
}

// The names of the shown folder's own files, not those of its subfolders.
bool WebFiles::list(const std::string &dir, std::vector<std::string> &names) {
  if (fetching_ || dir != folder)
    return false;
  const std::string prefix = folder_.empty() ? "" : folder_ + "/";
  for (auto entry = entries_.lower_bound(prefix);
       entry != entries_.end() && entry->first.starts_with(prefix); ++entry) {
    const std::string name = entry->first.substr(prefix.size());
    if (name.find('/') == std::string::npos)
      names.push_back(name);
  }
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
