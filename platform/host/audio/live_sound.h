// The speaker on the host's audio output. SDL2 is not linked: the library
// is opened at run time, and only by a run that is to play, so that a start
// pays for no audio library and kvnx runs where none is installed. One of
// the files of this folder is built in, chosen when the build is
// configured: SDL2's audio where the build found its header, otherwise none.
#pragma once

#include <memory>
#include <string>

#include "platform/emulated_pc/host_io.h"

// The name the dynamic loader knows SDL2 by.
constexpr const char *sdl2_library = "libSDL2-2.0.so.0";

struct LiveSound {
  std::unique_ptr<SoundOutput> output; // null: the run is silent
  std::string missing;                 // then what was missing, in words
};

// Loads `library` and opens its default audio output.
LiveSound open_live_sound(const char *library = sdl2_library);
