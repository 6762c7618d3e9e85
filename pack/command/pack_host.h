// Packing a program on the host's own files: what the command, the
// DOSBox checks and any host tool call to get the packed bytes in memory.
#pragma once

#include <string>

#include "pack/pack_program.h"

// `path` as given, relative to the current directory or absolute.
PackResult pack_file(const std::string &path, const Unpacker &unpacker = {});
