#include "platform/emulated_pc/run_to_exit.h"

#include "platform/emulated_pc/cp437.h"
#include "platform/emulated_pc/dos_exit.h"
#include "platform/emulated_pc/process_data.h"
#include "program/ground/run_state.h"
#include "program/run/main_sequence.h"
#include "program/screen/exits.h"

std::optional<std::string> tail_refusal(const std::string &tail) {
  if (tail.size() <= max_tail_bytes)
    return std::nullopt;
  return "the command line is longer than " + std::to_string(max_tail_bytes) +
         " bytes";
}

int run_to_exit(EmulatedPc &pc, SoundOutput &sound) {
  int code = 0;
  machine = &pc;
  try {
    korvanex_main(pc);
  } catch (const DosExitRequest &exit) {
    code = exit.return_code;
  }
  sound.finish(pc.elapsed_ns());
  return code;
}

std::string after_run_notice(const PcSettings &settings) {
  if (dos_level_of(settings.dos_version) != 0)
    return "";
  return "Korvanex needs DOS 2.1 or later (KVNX_DOS_VERSION)";
}

std::string ending_message(const EmulatedPc &pc) {
  if (state.error_record == msg_none) {
    const std::string notice = after_run_notice(pc.settings());
    return notice.empty() ? "the program ended without a message" : notice;
  }
  std::string text;
  for (const char *c = text_of(error_record(state.error_record)); *c; ++c)
    append_cp437(text, static_cast<uint8_t>(*c));
  const size_t first = text.find_first_not_of(' ');
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}
