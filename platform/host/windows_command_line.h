// A process's command line on Windows is one string, which the C runtime
// of the program started splits again (as CommandLineToArgvW does).
#pragma once

#include <string>

// One argument as that split reads it back: quoted where it holds a blank
// or a quote or is empty, its backslashes doubled before a quote.
std::wstring quoted_argument(const std::wstring &arg);
