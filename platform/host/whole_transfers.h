// Reads and writes of a file descriptor that move all the bytes asked,
// however few each call takes (a pipe, a terminal): false on an error,
// with errno telling which, or at the end of the file.
#pragma once

#include <stddef.h>

bool write_all(int fd, const void *data, size_t bytes);
bool read_all(int fd, void *data, size_t bytes);
