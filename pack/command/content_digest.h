// A file's bytes as 64 hexadecimal digits (SHA-256): how the writes tell,
// after an interruption, which of a file's versions a name holds.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

std::string content_digest(const std::vector<uint8_t> &bytes);
