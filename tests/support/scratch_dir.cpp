/*
 * Makes a uniquely named temporary folder and deletes it, contents included, on destruction. The
 * constructor signals failure only by an empty path, which the destructor takes as nothing to
 * delete. Removal changes permissions only after a plain delete fails.
 */
#include "tests/support/scratch_dir.h"

#include <stdlib.h>
#ifdef _WIN32
#include <process.h>
#include <windows.h>
#endif

#include <system_error>
#include <vector>

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string &purpose) {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  const std::string pattern =
      ((error ? fs::path("/tmp") : temp) / ("kvnx_" + purpose + "_XXXXXX"))
          .string();
  // mkdtemp writes the chosen name over the X's, so it needs a writable, NUL-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
#ifdef _WIN32
  // No mkdtemp: a name of six random letters, made only where none is.
  static unsigned seed = unsigned(GetTickCount()) ^ unsigned(_getpid());
  bool made = false;
  for (int tries = 0; tries < 100 && !made; ++tries) {
    for (size_t i = name.size() - 7; i < name.size() - 1; ++i) {
      seed = seed * 1103515245u + 12345u;
      name[i] = char('a' + (seed >> 16) % 26);
    }
    // An existing folder gives false without an error, so a taken name leads to another try.
    made = fs::create_directory(name.data(), error) && !error;
  }
  if (!made)
    return;
#else
  if (mkdtemp(name.data()) == nullptr)
    return;
#endif
  path_ = fs::canonical(name.data(), error);
  if (error)
    path_ = name.data();
}

ScratchDir::~ScratchDir() {
  if (!path_.empty() && !kept_)
    remove_tree(path_);
}

namespace {

// Gives every folder below `dir` back the permissions that its owner needs
// to list and empty it.
void open_up(const fs::path &dir) {
  std::error_code ignored;
  // Must precede the listing: an unreadable folder would yield no entries.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
  // is_directory follows links, so the symlink test keeps the recursion inside the tree.
  for (const fs::directory_entry &entry : fs::directory_iterator(dir, ignored))
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
      open_up(entry.path());
}

} // namespace

void remove_tree(const fs::path &path) {
  std::error_code error;
  if (fs::remove_all(path, error) != static_cast<std::uintmax_t>(-1) && !error)
    return;
  open_up(path);
  fs::remove_all(path, error);
}
