// The words that kvnx takes for itself: --help, -h and --version, as its
// first argument. Every other command line goes to the DOS program
// unchanged.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The text that answers `args` when they begin with one of the words, or
// nullopt.
std::optional<std::string>
host_word_answer(const std::vector<std::string> &args);

// Prints the answer on standard output: exit code 0, or 3 where standard
// output did not take all of it (said on standard error as for a run).
int print_host_answer(const std::string &answer);
