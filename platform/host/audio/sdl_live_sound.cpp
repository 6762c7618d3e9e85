// The speaker through SDL2's audio: the square wave is rendered as the
// program runs and queued on the device. Time passes for the program only
// in busy waits, and the speaker cannot change during one, so each wait's
// sound is queued as the wait starts and plays while the host sleeps it.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/host/audio/live_sound.h"
#include "platform/host/audio/sdl_library.h"
#include "platform/host/audio/sounds.h"

namespace {

// Audio back-ends print their complaints about missing devices on
// standard error; a run without sound says nothing, so they are kept quiet
// while the device is sought.
class QuietStandardError {
public:
  QuietStandardError() : saved_(::dup(STDERR_FILENO)) {
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0)
      ::dup2(null, STDERR_FILENO);
    if (null >= 0)
      ::close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0)
      return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

private:
  int saved_;
};

class SdlSound final : public QueuedSound {
public:
  SdlSound(const SdlAudio &sdl, SDL_AudioDeviceID device)
      : sdl_(sdl), device_(device) {
    sdl_.pause_device(device_, 0);
  }
  ~SdlSound() override {
    sdl_.close_device(device_);
    sdl_.quit_subsystem(SDL_INIT_AUDIO);
  }

private:
  void queue(std::vector<int16_t> &samples) override {
    if (samples.empty())
      return;
    sdl_.queue(device_, samples.data(),
               Uint32(samples.size() * sizeof(int16_t)));
    samples.clear();
  }
  void drain() override {
    using namespace std::chrono;
    Uint32 queued = sdl_.queued_size(device_);
    auto limit = steady_clock::now() + milliseconds(200) +
                 microseconds(uint64_t(queued) * 500000 / sound_sample_rate);
    while (sdl_.queued_size(device_) > 0 && steady_clock::now() < limit)
      std::this_thread::sleep_for(milliseconds(5));
    std::this_thread::sleep_for(milliseconds(30)); // the device's own buffer
  }

  SdlAudio sdl_;
  SDL_AudioDeviceID device_;
};

} // namespace

LiveSound open_live_sound(const char *library) {
  SdlAudio sdl;
  std::string missing;
  if (!load_sdl_audio(library, sdl, missing))
    return {nullptr, missing};
  QuietStandardError quiet;
  if (sdl.init_subsystem(SDL_INIT_AUDIO) != 0)
    return {nullptr, "no audio output"};
  SDL_AudioSpec want{};
  want.freq = int(sound_sample_rate);
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512; // about 12 ms: the tones start with the screen
  SDL_AudioDeviceID device = sdl.open_device(nullptr, 0, &want, nullptr, 0);
  if (device == 0) {
    sdl.quit_subsystem(SDL_INIT_AUDIO);
    return {nullptr, "no audio device"};
  }
  return {std::make_unique<SdlSound>(sdl, device), ""};
}
