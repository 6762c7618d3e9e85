// The build found no SDL2 header: the speaker is always silent.
#include "platform/host/audio/live_sound.h"

LiveSound open_live_sound(const char *) {
  return {nullptr, "this kvnx was built without SDL2"};
}
