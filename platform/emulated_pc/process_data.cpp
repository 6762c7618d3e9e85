#include "platform/emulated_pc/process_data.h"

#include <string.h>

namespace {

// The environment block, written at once: its strings, the empty string
// that closes the list, then (as DOS 3 and later have it) a count of
// further strings, 1, and the program's own path.
constexpr char environment[] = "COMSPEC=C:\\COMMAND.COM\0"
                               "PATH=C:\\\0"
                               "\0"
                               "\x01\x00"
                               "C:\\KVNX.EXE";

// The block and the prefix lie low in memory, where nothing they hold can
// wrap: each is copied in place.
void write_environment(PcMemory &memory) {
  // With the array's own closing NUL, that of the path.
  memcpy(memory.run_at(FarPtr{0, environment_segment}, sizeof environment),
         environment, sizeof environment);
}

void write_prefix(PcMemory &memory, const std::string &tail) {
  FarPtr psp{0, program_psp_segment};
  memory.poke(psp, 0xCD); // INT 20h, the old way back to DOS
  memory.poke(far_add(psp, 1), 0x20);
  memory.poke_word(far_add(psp, 2), conventional_top);
  memory.poke_word(far_add(psp, psp_environment_word), environment_segment);
  memory.poke(far_add(psp, psp_tail_length), uint8_t(tail.size()));
  if (!tail.empty())
    memcpy(memory.run_at(far_add(psp, psp_tail), uint16_t(tail.size())),
           tail.data(), tail.size());
  memory.poke(far_add(psp, uint16_t(psp_tail + tail.size())), 0x0D);
}

} // namespace

void write_process_data(PcMemory &memory, const std::string &tail) {
  write_environment(memory);
  write_prefix(memory, tail);
}
