// kvnx-pack in the page: the program of the page's files packed by
// kvnx-pack's own code (pack/pack_program.h) on kvnx-pack's machine, its
// packed files kept in memory for the page to offer as downloads. Nothing
// is written: the user's files stay as they are.
#pragma once

#include <string>

#include "pack/pack_program.h"
#include "platform/emulated_pc/host_io.h"

// Packs `name`, a file of the run's one folder (host path "/"). With
// `unpack`, a program packed with LZEXE is packed unpacked, as
// `kvnx-pack --unpack` does; without it, such a program is refused.
PackResult pack_in_page(const std::string &name, bool unpack, HostFiles &files);
