// Paths of any length. The host's calls refuse a path of PATH_MAX bytes or
// more; such a path is opened a piece at a time instead, each piece from
// the directory that the one before it opened, as find does. Each piece is
// resolved by the host itself, links and ".." included, so the whole is
// resolved as the host would resolve it were it short enough.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

// A directory opened for reading from `at` (AT_FDCWD: the current
// directory); -1 with errno set when it cannot be.
int open_directory(const std::string &path, int at = AT_FDCWD);

// The directory that holds the path's last component, opened, and that
// component in `name`; -1 with errno set when it cannot be opened.
int open_parent(const std::string &path, std::string &name);

// stat(2) of a path of any length, links followed.
bool stat_any_length(const std::string &path, struct stat &info);
