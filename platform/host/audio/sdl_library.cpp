/*
 * Opens a shared library by name and fills a table of function pointers from it, keeping the
 * library open only when every lookup succeeds.
 */
#include "platform/host/audio/sdl_library.h"

#include <dlfcn.h>

namespace {

template <typename Function>
bool find(void *library, const char *name, Function &function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

} // namespace

bool load_sdl_audio(const char *name, SdlAudio &audio, std::string &missing) {
  void *library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    missing = std::string(name) + " is not installed";
    return false;
  }
  SdlAudio &a = audio;
  if (find(library, "SDL_InitSubSystem", a.init_subsystem) &&
      find(library, "SDL_QuitSubSystem", a.quit_subsystem) &&
      find(library, "SDL_OpenAudioDevice", a.open_device) &&
      find(library, "SDL_CloseAudioDevice", a.close_device) &&
      find(library, "SDL_PauseAudioDevice", a.pause_device) &&
      find(library, "SDL_QueueAudio", a.queue) &&
      find(library, "SDL_GetQueuedAudioSize", a.queued_size))
    return true;
  missing = std::string(name) + " lacks the audio functions";
  // Pointers found before the failed lookup stay in `audio` and may dangle from here on, so a
  // caller must not use the table after false.
  dlclose(library);
  return false;
}
