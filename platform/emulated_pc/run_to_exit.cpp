#include "platform/emulated_pc/run_to_exit.h"

#include "formats/program_kind.h"
#include "platform/emulated_pc/cp437.h"
#include "platform/emulated_pc/dos_exit.h"
#include "platform/emulated_pc/dos_paths.h"
#include "platform/emulated_pc/process_data.h"
#include "platform/emulated_pc/unpacked_file.h"
#include "program/ground/run_state.h"
#include "program/run/main_sequence.h"
#include "program/screen/exits.h"

std::optional<std::string> tail_refusal(const std::string &tail) {
  // The tail starts at 81h of the prefix, so 126 bytes end at FEh and leave FFh, the last of its
  // 256 bytes, for the closing 0Dh.
  if (tail.size() <= max_tail_bytes)
    return std::nullopt;
  return "the command line is longer than " + std::to_string(max_tail_bytes) +
         " bytes";
}

namespace {

// Kept out of the function that calls setjmp, which the compiler builds
// with every value in memory: the program's walk inlined there took a
// sixth more instructions.
[[gnu::noinline]] void run_main(EmulatedPc &pc) { korvanex_main(pc); }

// The program from its start to the DOS exit, which jumps back to `point`
// or, where the build has no jumps that C++ code may take (the web page's
// WebAssembly), throws. Whatever else ends the run leaves nothing armed.
int run_program(EmulatedPc &pc, DosExitPoint &point) {
#if defined(__EMSCRIPTEN__)
  (void)point;
#else
  if (setjmp(point.jump) != 0)
    return point.return_code;
  pc.arm_exit(&point);
#endif
  try {
    run_main(pc);
  } catch (const DosExitRequest &exit) {
    pc.arm_exit(nullptr);
    return exit.return_code;
  } catch (...) {
    pc.arm_exit(nullptr);
    throw;
  }
  pc.arm_exit(nullptr);
  return 0;
}

} // namespace

int run_to_exit(EmulatedPc &pc, SoundOutput &sound) {
  machine = &pc;
  DosExitPoint point;
  const int code = run_program(pc, point);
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
  if (state.error_record == msg_no_memory)
    return "ERROR: the symbol table does not fit the emulated PC's memory";
  std::string text;
  for (const char *c = text_of(error_record(state.error_record)); *c; ++c)
    append_cp437(text, static_cast<uint8_t>(*c));
  const size_t first = text.find_first_not_of(' ');
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string target_notice(const PcSettings &settings,
                          const std::string &start_dir, HostFiles &files,
                          int return_code) {
  // A run that completed read a Summer '87 program: there is nothing to
  // add, and the file need not be read again.
  if (state.in_handle == 0 || return_code == 0)
    return "";
  // The file that DOS opened for the target, read again from the host.
  const std::string host_path = resolve_dos_path(
      state.in_spec.path, DriveMap{settings.drives, start_dir}, files);
  // An empty path and a failed open both end as a null file, which gives no notice, just as a read
  // error does.
  std::unique_ptr<HostFile> file =
      host_path.empty() ? nullptr : files.open_read(host_path);
  std::vector<uint8_t> bytes;
  if (!file || !read_up_to(*file, kind_bytes_limit, bytes))
    return "";
  NoteContext context;
  context.unpacking = settings.unpack;
  context.ended_in_error = return_code != 0;
  return program_note(bytes, state.in_spec.path, context);
}
