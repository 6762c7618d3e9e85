// What a command is given: its arguments and its environment, as UTF-8 on
// every host (Windows hands them over in UTF-16 to a program that asks).
#pragma once

#include <optional>
#include <string>
#include <vector>

// The arguments after the command's own name.
std::vector<std::string> command_arguments(int argc, char **argv);

// The value of an environment variable, none when it is not set.
std::optional<std::string> environment_value(const char *name);
