// A path as the trace and the messages show it: in double quotes, with
// every byte outside 20h-7Eh, and the double quote itself, written as \xNN
// (upper-case hexadecimal), so that whatever bytes a name holds, the line
// stays one line of plain text.
#pragma once

#include <string>

std::string quoted_path(const std::string &path);
