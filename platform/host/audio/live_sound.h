// The speaker on the host's audio output. SDL2 is not linked: the library
// is opened at run time, and only by a run that is to play, so that a start
// pays for no audio library and kvnx runs where none is installed. One of
// the files of this folder is built in, chosen when the build is
// configured: SDL2's audio where the build found its header, otherwise none.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/emulated_pc/host_io.h"
#include "platform/host/audio/sounds.h"

// The name the dynamic loader knows SDL2 by.
constexpr const char *sdl2_library = "libSDL2-2.0.so.0";

// What every live back-end does: the square wave rendered as the program
// runs, each piece handed to the device as a wait starts (time passes for
// the program only in busy waits, and the speaker cannot change during
// one), the last played out at the finish.
class QueuedSound : public SoundOutput {
public:
  void speaker(uint64_t time_ns, bool sounding, uint32_t divisor) override {
    wave_.change(time_ns, sounding, divisor, pending_);
  }
  void ahead_to(uint64_t until_ns) override {
    wave_.render_until(until_ns, pending_);
    queue(pending_);
  }
  void finish(uint64_t end_ns) override {
    ahead_to(end_ns);
    drain();
  }

protected:
  // Hands the samples rendered so far to the device and leaves them empty.
  virtual void queue(std::vector<int16_t> &samples) = 0;
  // Lets what is queued play out, for no longer than it can last.
  virtual void drain() = 0;

private:
  SquareWave wave_;
  std::vector<int16_t> pending_;
};

struct LiveSound {
  std::unique_ptr<SoundOutput> output; // null: the run is silent
  std::string missing;                 // then what was missing, in words
};

// Loads `library` and opens its default audio output.
LiveSound open_live_sound(const char *library = sdl2_library);
