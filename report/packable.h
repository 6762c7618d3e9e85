// Whether kvnx-pack would pack a program: its whole check, decoding,
// packing and proving, in memory, with nothing written.
#pragma once

#include <string>

#include "platform/emulated_pc/host_io.h"
#include "platform/emulated_pc/machine_settings.h"

// "" where the program packs (or has nothing to pack), otherwise the
// reason word of the refusal. `unpack`: an LZEXE-packed program is packed
// as the program inside, as kvnx-pack --unpack does.
std::string packability(HostFiles &files, const std::string &path,
                        const PcSettings &settings, bool unpack);
