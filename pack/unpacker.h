// The unpacker behind --unpack, for programs stored packed by LZEXE.
#pragma once

#include "pack/pack_program.h"

// None is built in yet: it refuses every file, saying so.
Unpacker lzexe_unpacker();
