// The unpacker behind --unpack, for programs stored packed by LZEXE 0.91:
// the program inside, rebuilt as DOS would read it (formats/lzexe.h).
#pragma once

#include "pack/pack_program.h"

Unpacker lzexe_unpacker();
