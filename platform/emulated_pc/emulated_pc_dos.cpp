// The DOS half of the emulated PC: its DOS services (interrupt 21h) and the
// process data. Its machine half is emulated_pc_machine.cpp.
#include <exception>
#include <memory>

#include "platform/emulated_pc/dos_exit.h"
#include "platform/emulated_pc/emulated_pc.h"
#include "platform/emulated_pc/process_data.h"
#include "platform/emulated_pc/quoted_path.h"

namespace {

// Host failures of any kind, even one the back-end did not foresee, come
// back to the program as the service's failure flag.
template <typename Service> bool as_dos_result(Service service) {
  // A service that throws may have stopped halfway, so callers take its results from locals, and
  // only when this returns true.
  try {
    return service();
  } catch (const std::exception &) {
    return false;
  }
}

std::string outcome(bool ok, const std::string &value) {
  return ok ? value : "fail";
}

std::string host_text(const char *path) {
  std::string text;
  while (*path)
    text += *path++;
  return text;
}

DriveMap drive_map(const PcSettings &settings, const std::string &start) {
  return DriveMap{settings.drives, start};
}

// The memory DOS gives out: all above the program's stack.
DosArena free_arena(const PcSettings &settings) {
  // A KiB is 64 paragraphs of 16 bytes, so 256 KiB gives 4000h paragraphs. A size of 1024 KiB or
  // more would no longer fit the 16-bit count.
  return DosArena(program_stack_top, uint16_t(settings.memory_kib * 64));
}

} // namespace

EmulatedPc::EmulatedPc(const PcSettings &settings, const std::string &tail,
                       const std::string &start_dir, PcBackends backends)
    : settings_(settings), backends_(backends), arena_(free_arena(settings)),
      files_(backends.files, drive_map(settings, start_dir), settings.unpack),
      trace_(backends.trace),
      watched_(backends.trace || backends.frames || !backends.screen.blind()) {
  write_process_data(memory_, tail);
}

void EmulatedPc::restart(const std::string &tail) {
  exit_point_ = nullptr;
  memory_.power_on();
  arena_ = free_arena(settings_);
  files_.close_all();
  speaker_ = Speaker{};
  last_output_ = speaker_at_rest;
  now_ns_ = 0;
  write_process_data(memory_, tail);
}

DosVersion EmulatedPc::dos_version() {
  DosVersion v = settings_.dos_version;
  // The minor version is written as two decimal digits, so 5 shows as .05 and 30 as .30; it must
  // stay below 100.
  if (trace_.on())
    trace_.line("dos version -> " + std::to_string(v.major) + "." +
                char('0' + v.minor / 10) + char('0' + v.minor % 10));
  return v;
}

// Only traced. The arena starts at the fixed stack top whatever size the program asks for, so no
// block moves or grows here.
void EmulatedPc::dos_resize(uint16_t segment, uint16_t paragraphs) {
  if (trace_.on())
    trace_.line("dos resize " + hex16(segment) + " " + hex16(paragraphs));
}

bool EmulatedPc::dos_alloc(uint16_t paragraphs, uint16_t &segment) {
  uint16_t got = 0;
  bool ok = arena_.allocate(paragraphs, got);
  // On failure the caller's segment keeps its old value, and the trace says "fail" instead of a
  // number.
  if (ok)
    segment = got;
  if (trace_.on())
    trace_.line("dos alloc " + hex16(paragraphs) + " -> " +
                outcome(ok, hex16(got)));
  return ok;
}

bool EmulatedPc::dos_open(const char *path, uint8_t mode, uint16_t &handle) {
  // The path must end in a zero byte, since the copy runs until it finds one.
  std::string dos_path = host_text(path);
  uint16_t got = 0;
  bool ok = as_dos_result([&] { return files_.open(dos_path, mode, got); });
  if (ok)
    handle = got;
  if (trace_.on())
    trace_.line("dos open " + hex8(mode) + " " + quoted_path(dos_path) +
                " -> " + outcome(ok, hex16(got)));
  return ok;
}

bool EmulatedPc::dos_close(uint16_t handle) {
  bool ok = as_dos_result([&] { return files_.close(handle); });
  if (trace_.on())
    trace_.line("dos close " + hex16(handle) + " -> " + outcome(ok, "ok"));
  return ok;
}

// The bytes go straight into dest, which needs room for the full count even if fewer are
// delivered.
bool EmulatedPc::dos_read(uint16_t handle, uint16_t count, uint8_t *dest,
                          uint16_t &delivered) {
  uint16_t got = 0;
  bool ok =
      as_dos_result([&] { return files_.read(handle, count, dest, got); });
  if (ok)
    delivered = got;
  if (trace_.on())
    trace_.line("dos read " + hex16(handle) + " " + hex16(count) + " -> " +
                outcome(ok, hex16(got)));
  return ok;
}

bool EmulatedPc::dos_read_far(uint16_t handle, uint16_t count, FarPtr dest,
                              uint16_t &delivered) {
  // A buffer that lies end to end in memory is read into where it lies, as
  // DOS does; one that wraps is read apart, and only the bytes delivered
  // are copied, so that it needs no clearing.
  uint8_t *const in_place = memory_.run_at(dest, count);
  std::unique_ptr<uint8_t[]> apart;
  if (!in_place)
    apart.reset(new uint8_t[count]);
  uint8_t *bytes = in_place ? in_place : apart.get();
  uint16_t got = 0;
  bool ok =
      as_dos_result([&] { return files_.read(handle, count, bytes, got); });
  if (ok) {
    if (!in_place)
      memory_.copy_to(dest, bytes, got);
    delivered = got;
  }
  if (trace_.on())
    trace_.line("dos read " + hex16(handle) + " " + hex16(count) + " -> " +
                outcome(ok, hex16(got)));
  return ok;
}

bool EmulatedPc::dos_seek(uint16_t handle, uint32_t offset) {
  bool ok = as_dos_result([&] { return files_.seek(handle, offset); });
  if (trace_.on())
    trace_.line("dos seek " + hex16(handle) + " " + hex32(offset) + " -> " +
                outcome(ok, "ok"));
  return ok;
}

bool EmulatedPc::dos_filetime(uint16_t handle, uint16_t &date, uint16_t &time) {
  // Zeroed because the trace text below is built from it even when the call fails.
  PackedStamp stamp{0, 0};
  bool ok = as_dos_result([&] { return files_.stamp(handle, stamp); });
  if (ok) {
    date = stamp.date;
    time = stamp.time;
  }
  if (trace_.on())
    trace_.line("dos filetime " + hex16(handle) + " -> " +
                outcome(ok, hex16(stamp.date) + " " + hex16(stamp.time)));
  return ok;
}

// DOS 3 and later lay the buffer out with the date separator at byte 11
// and the time separator at byte 13; DOS 2 has only the date format word
// and the currency and number punctuation there.
bool EmulatedPc::dos_country(uint8_t *buffer) {
  const CountrySetting &c = settings_.country;
  // A country call set to fail returns before the buffer is touched.
  if (c.fails) {
    if (trace_.on())
      trace_.line("dos country -> fail");
    return false;
  }
  // The buffer must hold country_buffer_bytes. Clearing it first gives each one-character string
  // set below its closing zero, such as byte 3 after the '$', and fills the high byte of the date
  // format word.
  for (uint16_t i = 0; i < country_buffer_bytes; ++i)
    buffer[i] = 0;
  buffer[0] = c.date_order;
  buffer[2] = '$';
  if (settings_.dos_version.major >= 3) {
    buffer[7] = ',';
    buffer[9] = '.';
    buffer[11] = uint8_t(c.date_separator);
    buffer[13] = uint8_t(c.time_separator);
    buffer[16] = 2;
    buffer[22] = ',';
  } else {
    buffer[4] = ',';
    buffer[6] = '.';
  }
  // The date order is traced as one digit, so it has to lie within 0 to 9.
  if (trace_.on())
    trace_.line(std::string("dos country -> ") + char('0' + c.date_order) +
                " " + c.date_separator + " " + c.time_separator);
  return true;
}

void EmulatedPc::dos_exit(uint8_t return_code) {
  if (trace_.on())
    trace_.line("dos exit " + hex8(return_code));
  // A screen that never looks, with no frames kept, is handed no picture.
  if (watched_) {
    uint8_t cells[screen_bytes];
    displayed_screen(cells);
    take_frame(cells);
    backends_.screen.at_exit(cells);
  }
  if (DosExitPoint *point = exit_point_) {
    exit_point_ = nullptr;
    point->return_code = return_code;
    longjmp(point->jump, 1);
  }
  throw DosExitRequest{return_code};
}

uint16_t EmulatedPc::psp_segment() { return program_psp_segment; }
// The same paragraph is the arena's first header, so the first block allocated starts one
// paragraph above it.
uint16_t EmulatedPc::stack_top_paragraph() { return program_stack_top; }
