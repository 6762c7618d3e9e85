// The speaker through the Windows audio API (winmm's wave output): the
// square wave is rendered as the program runs and handed to the device in
// blocks, each wait's sound as the wait starts, as with SDL2 elsewhere. A
// machine without an audio device runs silent.
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <chrono>
#include <list>
#include <thread>
#include <vector>

#include "platform/host/audio/live_sound.h"
#include "platform/host/audio/sounds.h"

namespace {

// A block on its way to the device, freed once the device is done with it.
struct Block {
  std::vector<int16_t> samples;
  WAVEHDR header{};
};

class WinmmSound final : public QueuedSound {
public:
  explicit WinmmSound(HWAVEOUT device) : device_(device) {}
  ~WinmmSound() override {
    waveOutReset(device_);
    free_done(true);
    waveOutClose(device_);
  }

private:
  void queue(std::vector<int16_t> &samples) override {
    free_done(false);
    if (samples.empty())
      return;
    blocks_.emplace_back();
    Block &block = blocks_.back();
    block.samples.swap(samples);
    block.header.lpData = reinterpret_cast<LPSTR>(block.samples.data());
    block.header.dwBufferLength = DWORD(block.samples.size() * sizeof(int16_t));
    if (waveOutPrepareHeader(device_, &block.header, sizeof block.header) !=
            MMSYSERR_NOERROR ||
        waveOutWrite(device_, &block.header, sizeof block.header) !=
            MMSYSERR_NOERROR)
      blocks_.pop_back();
  }

  void free_done(bool all) {
    for (auto block = blocks_.begin(); block != blocks_.end();) {
      if (!all && !(block->header.dwFlags & WHDR_DONE)) {
        ++block;
        continue;
      }
      waveOutUnprepareHeader(device_, &block->header, sizeof block->header);
      block = blocks_.erase(block);
    }
  }

  // The blocks played out, for no longer than they last.
  void drain() override {
    using namespace std::chrono;
    size_t samples = 0;
    for (const Block &block : blocks_)
      samples += block.samples.size();
    const auto limit = steady_clock::now() + milliseconds(200) +
                       microseconds(samples * 1000000 / sound_sample_rate);
    for (free_done(false); !blocks_.empty() && steady_clock::now() < limit;
         free_done(false))
      std::this_thread::sleep_for(milliseconds(5));
  }

  HWAVEOUT device_;
  std::list<Block> blocks_;
};

} // namespace

LiveSound open_live_sound(const char *) {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = DWORD(sound_sample_rate);
  format.wBitsPerSample = 16;
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  HWAVEOUT device = nullptr;
  if (waveOutGetNumDevs() == 0 ||
      waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) !=
          MMSYSERR_NOERROR)
    return {nullptr, "no audio device"};
  return {std::make_unique<WinmmSound>(device), ""};
}
