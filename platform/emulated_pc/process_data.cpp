#include "platform/emulated_pc/process_data.h"

namespace {

void write_environment(PcMemory &memory) {
  FarPtr at{0, environment_segment};
  at = memory.put_text(at, "COMSPEC=C:\\COMMAND.COM");
  at = memory.put_text(at, "PATH=C:\\");
  at = memory.put_text(at, ""); // the empty string closes the list
  // DOS 3 and later follow the list with a count of further strings and
  // the program's own path.
  memory.poke_word(at, 0x0001);
  memory.put_text(far_add(at, 2), "C:\\KVNX.EXE");
}

void write_prefix(PcMemory &memory, const std::string &tail) {
  FarPtr psp{0, program_psp_segment};
  memory.poke(psp, 0xCD); // INT 20h, the old way back to DOS
  memory.poke(far_add(psp, 1), 0x20);
  memory.poke_word(far_add(psp, 2), conventional_top);
  memory.poke_word(far_add(psp, psp_environment_word), environment_segment);
  memory.poke(far_add(psp, psp_tail_length), uint8_t(tail.size()));
  FarPtr at = far_add(psp, psp_tail);
  for (char c : tail) {
    memory.poke(at, uint8_t(c));
    at = far_add(at, 1);
  }
  memory.poke(at, 0x0D);
}

} // namespace

void write_process_data(PcMemory &memory, const std::string &tail) {
  write_environment(memory);
  write_prefix(memory, tail);
}
