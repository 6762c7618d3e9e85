/*
 * Runs the command with its files, clock and output streams held by the test, and collects what it
 * produced. Files the command opens for writing go to streams of their own, and their bytes reach
 * the map of outputs only in settle(), which must come after those streams are closed. Standard
 * output and standard error are read back the same way, by closing them first.
 */
#include "tests/support/memory_host.h"

#include <stdlib.h>

#include "tests/support/virtual_clock.h"

namespace {

std::string parent_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

#ifdef _WIN32
// Windows has no stream into memory: a temporary file stands in for one,
// read back once it is closed.
FILE *open_stand_in(std::string &name) {
  char *made = _tempnam(nullptr, "kvnx");
  name = made ? made : "";
  free(made);
  return name.empty() ? nullptr : fopen(name.c_str(), "w+b");
}

std::string read_stand_in(const std::string &name) {
  std::string bytes;
  if (FILE *file = fopen(name.c_str(), "rb")) {
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
      bytes.append(block, got);
    fclose(file);
  }
  remove(name.c_str());
  return bytes;
}

// The name must be declared before the file, because opening the file fills it in.
struct MemoryStream {
  std::string name;
  FILE *file = open_stand_in(name);
  std::string close() {
    fclose(file);
    return read_stand_in(name);
  }
};
#else
// A stream into memory that keeps its bytes until freed.
struct MemoryStream {
  // These two are declared before the file, whose opening hands out their addresses; the stream
  // stores the buffer and its length there, so the object must stay in place while the stream is
  // open.
  char *data = nullptr;
  size_t size = 0;
  FILE *file = open_memstream(&data, &size);
  ~MemoryStream() { free(data); }
  std::string close() {
    fclose(file);
    return std::string(data, size);
  }
};
#endif

} // namespace

MemoryOutputFiles::~MemoryOutputFiles() {
  for (auto &opened : opened_)
    free(opened->data);
}

std::string MemoryOutputFiles::absolute(const std::string &path) const {
  return !path.empty() && path[0] == '/' ? path : cwd_ + "/" + path;
}

bool MemoryOutputFiles::can_make(const std::string &path) {
  const std::string whole = absolute(path);
  // An empty path becomes the run's directory plus "/", and so is refused here too. Files from
  // earlier output are not looked at, so they can be opened again.
  if (whole.back() == '/' || tree_.kind(whole) != HostFileKind::missing)
    return false;
  const std::optional<std::string> dir = tree_.real_path(parent_of(whole));
  return dir && tree_.kind(*dir) == HostFileKind::directory;
}

FILE *MemoryOutputFiles::open_unchanged(const std::string &path, bool &made) {
  made = false;
  if (!can_make(path))
    return nullptr;
  // Allocated on its own because the memory stream keeps the addresses of data and size, which
  // must not move when opened_ grows.
  auto opened = std::make_unique<Opened>();
  opened->path = absolute(path);
#ifdef _WIN32
  opened->file = open_stand_in(opened->stand_in);
#else
  opened->file = open_memstream(&opened->data, &opened->size);
#endif
  if (!opened->file)
    return nullptr;
  // emplace() leaves an existing entry alone, so old contents survive the opening and made is true
  // only for a path that had none.
  made = files.emplace(opened->path, "").second;
  opened_.push_back(std::move(opened));
  return opened_.back()->file;
}

bool MemoryOutputFiles::empty(FILE *file) {
  for (auto &opened : opened_)
    if (opened->file == file)
      opened->emptied = true;
  return true;
}

void MemoryOutputFiles::take_away(const std::string &path) {
  files.erase(absolute(path));
}

void MemoryOutputFiles::settle() {
  // The buffer and length are dependable only after the stream is closed. A file never emptied
  // keeps the contents it had before the run.
  for (auto &opened : opened_) {
#ifdef _WIN32
    const std::string bytes = read_stand_in(opened->stand_in);
#else
    const std::string bytes(opened->data, opened->size);
#endif
    if (opened->emptied)
      files[opened->path] = bytes;
  }
}

MemoryCommandRun run_command_in_memory(MemoryCommand &command) {
  MemoryCommandRun out;
  VirtualClock clock;
  MemoryOutputFiles outputs(command.tree, command.command.cwd);
  outputs.files = command.old_outputs;
  MemoryStream standard_output, standard_error;
  KvnxHost host{command.tree,
                clock,
                outputs,
                standard_output.file,
                standard_error.file,
                [&] { return command.terminal; },
                [&] { out.live_screen_started = true; }};
  out.exit_code = run_kvnx_command(command.command, host);
  outputs.settle();
  out.outputs = outputs.files;
  out.standard_output = standard_output.close();
  out.standard_error = standard_error.close();
  out.elapsed_ns = clock.now_ns();
  return out;
}

EnvLookup env_of_map(std::map<std::string, std::string> env) {
  return
      [env = std::move(env)](const char *name) -> std::optional<std::string> {
        // A setting present with an empty value is returned as an empty string, distinct from one
        // that is absent.
        auto found = env.find(name);
        if (found == env.end())
          return std::nullopt;
        return found->second;
      };
}
