// The build found no audio library: the speaker is always silent.
#include "platform/host/audio/live_sound.h"

std::unique_ptr<SoundOutput> open_live_sound() { return nullptr; }

bool live_sound_built_in() { return false; }
