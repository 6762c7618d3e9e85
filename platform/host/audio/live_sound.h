// The speaker on the host's audio output. One of the files of this folder
// is built in, chosen when the build is configured: SDL2's
// audio where the build found it, otherwise none.
#pragma once

#include <memory>

#include "platform/emulated_pc/host_io.h"

// The live speaker, or null when there is no audio output to play on: the
// run is then silent and says nothing about it.
std::unique_ptr<SoundOutput> open_live_sound();

// True when this build can play sound at all.
bool live_sound_built_in();
