/*
 * Keeps a tree of host files in one map, keyed by absolute path without a trailing slash, and
 * answers file lookups from it. The add methods fill the map and mark the directories above each
 * path. The lookups turn the path they are given into one free of links and dots through
 * real_path(), then fetch its node with node_at(). Ignoring letter case changes how keys are
 * compared, while the keys themselves keep their spelling.
 */
#include "tests/support/memory_files.h"

#include <cctype>
#include <deque>

#include "platform/emulated_pc/bytes_file.h"
#include "platform/host/local_time.h"

namespace {

// Linux gives up on a lookup after following 40 links (ELOOP).
constexpr int most_links_followed = 40;

// Stops at one character so that the root stays "/"; "/a/b//" becomes "/a/b", the form of key that
// joined() builds for lookups.
std::string normal(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

// "/a/b" gives "/a" and "/a" gives "/", which is its own parent, so a loop that climbs with this
// must stop at "/".
std::string parent_of(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The components after the leading '/', empty ones kept: "a//b/" is "a",
// "", "b", "" (each but the last must then be a directory).
std::deque<std::string> components_of(const std::string &path) {
  std::deque<std::string> parts(1);
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '/')
      parts.emplace_back();
    else
      parts.back() += path[i];
  }
  return parts;
}

std::string joined(const std::vector<std::string> &parts) {
  std::string path;
  for (const std::string &part : parts)
    path += "/" + part;
  return path.empty() ? "/" : path;
}

} // namespace

void MemoryFiles::add_parents(const std::string &path) {
  // For "/a/b/c" this marks "/a/b" and then "/a". The root gets no entry here, since node_at()
  // supplies it.
  for (std::string dir = parent_of(path); dir != "/"; dir = parent_of(dir))
    nodes_[dir].kind = HostFileKind::directory;
}

MemoryFiles &MemoryFiles::ignore_letter_case() {
  ignores_case_ = true;
  return *this;
}

bool MemoryFiles::same_key(const std::string &a, const std::string &b) const {
  if (!ignores_case_ || a.size() != b.size())
    return a == b;
  // toupper() takes only EOF and values that fit an unsigned char, so a negative char has to be
  // cast first.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

MemoryFiles &MemoryFiles::put(const std::string &path, Node node) {
  nodes_[normal(path)] = std::move(node);
  add_parents(normal(path));
  return *this;
}

MemoryFiles &MemoryFiles::add(const std::string &path,
                              std::vector<uint8_t> bytes, int64_t mtime,
                              bool read_only) {
  Node node;
  node.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  node.mtime = mtime;
  node.read_only = read_only;
  return put(path, std::move(node));
}

MemoryFiles &MemoryFiles::add(const std::string &path, const std::string &text,
                              int64_t mtime, bool read_only) {
  return add(path, std::vector<uint8_t>(text.begin(), text.end()), mtime,
             read_only);
}

MemoryFiles &MemoryFiles::add_fifo(const std::string &path) {
  Node node;
  node.kind = HostFileKind::other;
  node.fifo = true;
  return put(path, std::move(node));
}

MemoryFiles &MemoryFiles::add_dir(const std::string &path) {
  nodes_[normal(path)].kind = HostFileKind::directory;
  add_parents(normal(path));
  return *this;
}

MemoryFiles &MemoryFiles::add_link(const std::string &path,
                                   const std::string &target) {
  Node node;
  // Lookups do not report this kind for the link: real_path() tests the link first and goes on to
  // its target.
  node.kind = HostFileKind::other;
  node.link = target;
  return put(path, std::move(node));
}

const MemoryFiles::Node *MemoryFiles::node_at(const std::string &key) const {
  static const Node root = [] {
    Node node;
    node.kind = HostFileKind::directory;
    return node;
  }();
  if (key == "/")
    return &root;
  // An exact match wins even when case is ignored; without one, the first key in map order that
  // differs only in case is taken.
  auto found = nodes_.find(key);
  if (found != nodes_.end() || !ignores_case_)
    return found == nodes_.end() ? nullptr : &found->second;
  for (const auto &[path, node] : nodes_)
    if (same_key(path, key))
      return &node;
  return nullptr;
}

// As realpath(3): each component looked up in the directory reached so
// far, a link's target put in its place (from the root when absolute), so
// that a ".." after it climbs from where the link leads.
std::optional<std::string> MemoryFiles::real_path(const std::string &path) {
  if (path.empty() || path[0] != '/')
    return std::nullopt; // the tree holds absolute paths only
  std::deque<std::string> pending = components_of(path);
  std::vector<std::string> reached;
  int links = 0;
  // With "/a/l" a link to "/b/c", the path "/a/l/../f" reaches "/a/l", starts again as "/b/c",
  // climbs to "/b" and ends at "/b/f".
  while (!pending.empty()) {
    std::string part = pending.front();
    pending.pop_front();
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      if (!reached.empty())
        reached.pop_back();
      continue;
    }
    reached.push_back(part);
    const Node *node = node_at(joined(reached));
    if (!node)
      return std::nullopt;
    if (node->link) {
      // The count spans the whole lookup, so links that lead to each other end as not found at the
      // 41st instead of looping forever.
      if (node->link->empty() || ++links > most_links_followed)
        return std::nullopt;
      // The link's own name goes, so that a relative target starts from the directory holding the
      // link.
      reached.pop_back();
      if (node->link->front() == '/')
        reached.clear();
      // components_of() skips the first character, hence the added slash; an absolute target
      // merely gains an empty component, which the loop passes over.
      std::deque<std::string> target = components_of("/" + *node->link);
      pending.insert(pending.begin(), target.begin(), target.end());
    } else if (!pending.empty() && node->kind != HostFileKind::directory) {
      return std::nullopt; // a file used as a directory: ENOTDIR
    }
  }
  return joined(reached);
}

const MemoryFiles::Node *MemoryFiles::node_of(const std::string &path) {
  std::optional<std::string> real = real_path(path);
  return real ? node_at(*real) : nullptr;
}

HostFileKind MemoryFiles::kind(const std::string &path) {
  const Node *node = node_of(path);
  return node ? node->kind : HostFileKind::missing;
}

bool MemoryFiles::list(const std::string &dir,
                       std::vector<std::string> &names) {
  std::optional<std::string> key = real_path(dir);
  if (!key || kind(*key) != HostFileKind::directory)
    return false;
  // Cleared only once the directory is known to exist, so a failed call leaves the caller's names
  // as they were.
  names.clear();
  // The root is left out because it is its own parent and would list itself. same_key() is needed
  // since real_path() may return a spelling other than the stored one.
  for (const auto &[path, node] : nodes_)
    if (path != "/" && same_key(parent_of(path), *key))
      names.push_back(path.substr(path.rfind('/') + 1));
  return true;
}

std::unique_ptr<HostFile> MemoryFiles::open_read(const std::string &path) {
  const Node *node = node_of(path);
  if (!node || node->kind != HostFileKind::regular)
    return nullptr;
  return std::make_unique<BytesFile>(node->bytes, local_time_of(node->mtime),
                                     !node->read_only);
}
