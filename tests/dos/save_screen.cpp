// SAVESCR.COM, the DOS check's own helper, run after each case:
//   SAVESCR FILE     writes the 4,000 bytes of the text video memory that
//                    the video mode shows (B000h in mode 7, else B800h)
//   SAVESCR /I FILE  writes the DOS version and country, as "M.NN ODT":
//                    the date order digit, date and time separators
// It returns 0, or 1 when the file cannot be written. It draws nothing, so
// the screen stays as the program before it left it.
#include "platform/real_dos/dos_pc.h"
#include "platform/real_dos/interrupts.h"
#include "platform/real_dos/startup.h"

namespace {

constexpr uint16_t screen_bytes = 4000;
constexpr uint16_t command_tail = 0x81; // in the program segment prefix

constinit DosPc real_pc;
char name[80];
uint8_t screen[screen_bytes];
uint8_t country[country_buffer_bytes];
char info[9];

// The first word of the command tail that is not /I, and whether /I came.
bool read_command_tail() {
  bool info_wanted = false;
  uint16_t at = command_tail;
  uint16_t length = 0;
  for (;;) {
    uint8_t c = real_pc.peek(FarPtr{at++, own_segment()});
    if (c == 0x0D)
      break;
    if (c == ' ' || c == '\t') {
      if (length != 0)
        break;
      continue;
    }
    if (c == '/' && length == 0) {
      info_wanted = true;
      ++at; // the letter I
      continue;
    }
    if (length + 1u < sizeof name)
      name[length++] = static_cast<char>(c);
  }
  name[length] = 0;
  return info_wanted;
}

void fill_info() {
  const DosVersion version = real_pc.dos_version();
  info[0] = static_cast<char>('0' + version.major % 10);
  info[1] = '.';
  info[2] = static_cast<char>('0' + version.minor / 10 % 10);
  info[3] = static_cast<char>('0' + version.minor % 10);
  info[4] = ' ';
  if (real_pc.dos_country(country)) {
    info[5] = static_cast<char>('0' + country[0]);
    info[6] = static_cast<char>(country[0x0B]);
    info[7] = static_cast<char>(country[0x0D]);
  } else {
    info[5] = info[6] = info[7] = '?';
  }
  info[8] = 0;
}

// DOS functions 3Ch, 40h and 3Eh: create the file, write it, close it.
bool write_file(const uint8_t *bytes, uint16_t count) {
  Registers create{0x3C00, 0, 0,
                   static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name))};
  if (dos_call(create))
    return false;
  const uint16_t handle = create.ax;
  Registers write{0x4000, handle, count,
                  static_cast<uint16_t>(reinterpret_cast<uintptr_t>(bytes))};
  const bool written = !dos_call(write) && write.ax == count;
  Registers close{0x3E00, handle, 0, 0};
  return !dos_call(close) && written;
}

} // namespace

extern "C" void com_main() {
  if (read_command_tail()) {
    fill_info();
    com_exit(write_file(reinterpret_cast<const uint8_t *>(info), 8) ? 0 : 1);
  }
  const uint16_t segment = real_pc.bios_video_mode() == 7 ? 0xB000 : 0xB800;
  real_pc.copy_from(FarPtr{0, segment}, screen, screen_bytes);
  com_exit(write_file(screen, screen_bytes) ? 0 : 1);
}
