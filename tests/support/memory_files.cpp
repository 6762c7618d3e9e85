#include "tests/support/memory_files.h"

#include "platform/host/local_time.h"

namespace {

std::string normal(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::string parent_of(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

class MemoryFile final : public HostFile {
public:
  explicit MemoryFile(const MemoryFiles::Node &node) : node_(node) {}

  long read(uint8_t *dest, size_t bytes) override {
    const std::vector<uint8_t> &data = *node_.bytes;
    size_t left = position_ >= data.size() ? 0 : data.size() - position_;
    size_t count = bytes < left ? bytes : left;
    for (size_t i = 0; i < count; ++i)
      dest[i] = data[position_ + i];
    position_ += count;
    return long(count);
  }
  bool seek(uint64_t offset) override {
    position_ = offset;
    return true;
  }
  LocalTime modified() const override { return local_time_of(node_.mtime); }
  bool owner_writable() const override { return !node_.read_only; }

private:
  MemoryFiles::Node node_;
  uint64_t position_ = 0;
};

} // namespace

void MemoryFiles::add_parents(const std::string &path) {
  for (std::string dir = parent_of(path); dir != "/"; dir = parent_of(dir))
    nodes_[dir].kind = HostFileKind::directory;
}

MemoryFiles &MemoryFiles::add(const std::string &path,
                              std::vector<uint8_t> bytes, int64_t mtime,
                              bool read_only) {
  Node node;
  node.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  node.mtime = mtime;
  node.read_only = read_only;
  nodes_[normal(path)] = node;
  add_parents(normal(path));
  return *this;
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
  nodes_[normal(path)] = node;
  add_parents(normal(path));
  return *this;
}

MemoryFiles &MemoryFiles::add_dir(const std::string &path) {
  nodes_[normal(path)].kind = HostFileKind::directory;
  add_parents(normal(path));
  return *this;
}

HostFileKind MemoryFiles::kind(const std::string &path) {
  std::string key = normal(path);
  if (key == "/")
    return HostFileKind::directory;
  auto found = nodes_.find(key);
  return found == nodes_.end() ? HostFileKind::missing : found->second.kind;
}

bool MemoryFiles::list(const std::string &dir,
                       std::vector<std::string> &names) {
  if (kind(dir) != HostFileKind::directory)
    return false;
  names.clear();
  std::string key = normal(dir);
  for (const auto &[path, node] : nodes_)
    if (path != "/" && parent_of(path) == key)
      names.push_back(path.substr(path.rfind('/') + 1));
  return true;
}

std::unique_ptr<HostFile> MemoryFiles::open_read(const std::string &path) {
  auto found = nodes_.find(normal(path));
  if (found == nodes_.end() || found->second.kind != HostFileKind::regular)
    return nullptr;
  return std::make_unique<MemoryFile>(found->second);
}
