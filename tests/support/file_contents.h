// The whole of a file, as the tests read back what a run wrote or what
// they laid out: empty where it cannot be read.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <string>
#include <vector>

std::string file_text(const std::filesystem::path &path);
std::vector<uint8_t> file_bytes(const std::filesystem::path &path);
