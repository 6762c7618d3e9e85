// The whole of a file, as the tests read back what a run wrote or what
// they laid out (empty where it cannot be read), and as the tests and the
// generators of fixture programs write one.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <string>
#include <vector>

std::string file_text(const std::filesystem::path &path);
std::vector<uint8_t> file_bytes(const std::filesystem::path &path);

// Writes the file with exactly these bytes, in place of whatever it held;
// false where it cannot be written in full.
bool write_file(const std::filesystem::path &path,
                const std::vector<uint8_t> &bytes);
bool write_file(const std::filesystem::path &path, const std::string &text);
