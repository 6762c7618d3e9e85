// Whether kvnx-pack would pack a program: its whole check, decoding,
// packing and proving, in memory, with nothing written.
#pragma once

#include <string>

#include "platform/emulated_pc/host_io.h"
#include "platform/emulated_pc/machine_settings.h"

// "" where `kvnx-pack PROGRAM` packs the program (or has nothing to pack),
// otherwise the reason word of its refusal, the same word.
std::string packability(HostFiles &files, const std::string &path,
                        const PcSettings &settings);
