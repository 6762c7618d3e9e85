/*
 * Makes a uniquely named folder with mkdtemp, keeps its canonical path, and deletes it in the
 * destructor through remove_tree, which tries a second time after giving the owner's permissions
 * back.
 */
#include "tests/support/scratch_dir.h"

#include <stdlib.h>

#include <system_error>
#include <vector>

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string &purpose) {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  const std::string pattern =
      ((error ? fs::path("/tmp") : temp) / ("kvnx_" + purpose + "_XXXXXX"))
          .string();
  // mkdtemp writes the chosen name over the X's, so it needs a writable copy that ends in a NUL.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  if (mkdtemp(name.data()) == nullptr)
    return;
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
  // The folder is opened before it is listed. Symbolic links are passed over, so permissions
  // outside the tree stay as they were.
  std::error_code ignored;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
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
