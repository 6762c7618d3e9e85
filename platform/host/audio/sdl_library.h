// SDL2's audio functions, looked up in the library at run time. Their types
// come from SDL's own header, so every pointer has the signature that the
// build checked against.
#pragma once

#include <SDL.h>

#include <string>

struct SdlAudio {
  decltype(&SDL_InitSubSystem) init_subsystem;
  decltype(&SDL_QuitSubSystem) quit_subsystem;
  decltype(&SDL_OpenAudioDevice) open_device;
  decltype(&SDL_CloseAudioDevice) close_device;
  decltype(&SDL_PauseAudioDevice) pause_device;
  decltype(&SDL_QueueAudio) queue;
  decltype(&SDL_GetQueuedAudioSize) queued_size;
};

// Loads `library` and finds every function; false with what is missing in
// `missing`. The library then stays loaded for the rest of the process:
// its audio thread may outlive the device.
bool load_sdl_audio(const char *library, SdlAudio &audio, std::string &missing);
