// KEYSHOT.COM's start: it reads its command line and script, then installs
// itself as a resident program or arms the copy already resident
// (keyshot.h says how it is used). Return codes: 0 done, 1 a script that
// cannot be read, 2 a wrong command line.
#include "tests/dos/keyshot.h"

#include "platform/real_dos/dos_pc.h"
#include "platform/real_dos/interrupts.h"
#include "platform/real_dos/startup.h"
#include "tests/dos/number_text.h"

namespace {

constexpr uint16_t command_tail = 0x81;     // in the program segment prefix
constexpr uint16_t environment_word = 0x2C; // the same
constexpr uint16_t script_bytes = 2048;

constinit DosPc real_pc;
char words[2][keyshot_base_bytes];
uint8_t word_count;
char script_text[script_bytes];
char message[96];

uint16_t near_offset(const volatile void *data) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(data));
}

uint16_t far_word(FarPtr at) {
  return static_cast<uint16_t>(real_pc.peek(at) | real_pc.peek(far_add(at, 1))
                                                      << 8);
}

char tail_char(uint16_t at) {
  return static_cast<char>(real_pc.peek(FarPtr{at, own_segment()}));
}

// Up to two blank-separated words of the command tail; false for more, or
// for one too long.
bool read_command_tail() {
  uint16_t at = command_tail;
  for (;;) {
    while (tail_char(at) == ' ' || tail_char(at) == '\t')
      ++at;
    if (tail_char(at) == '\r')
      return true;
    if (word_count == 2)
      return false;
    char *word = words[word_count++];
    uint16_t length = 0;
    for (char c = tail_char(at); c != ' ' && c != '\t' && c != '\r';
         c = tail_char(++at)) {
      if (length + 1u == keyshot_base_bytes)
        return false;
      word[length++] = c;
    }
    word[length] = 0;
  }
}

char *put_text(char *out, const char *text) {
  while (*text != 0 && out < message + sizeof message - 3)
    *out++ = *text++;
  return out;
}

// The message on standard error, then the end with `code`.
[[noreturn]] void fail(uint8_t code, char *end) {
  *end++ = '\r';
  *end++ = '\n';
  Registers write{0x4000, 2, static_cast<uint16_t>(end - message),
                  near_offset(message)};
  dos_call(write);
  com_exit(code);
}

// The script file, read whole, or the program ends with the reason.
void read_script(const char *path, KeyScript &script) {
  char *out = put_text(put_text(message, "KEYSHOT: "), path);
  Registers open{0x3D00, 0, 0, near_offset(path)};
  if (dos_call(open))
    fail(1, put_text(out, ": cannot be opened"));
  Registers read{0x3F00, open.ax, script_bytes, near_offset(script_text)};
  const bool failed = dos_call(read);
  Registers close{0x3E00, open.ax, 0, 0};
  dos_call(close);
  if (failed || read.ax == script_bytes)
    fail(1, put_text(out, ": cannot be read whole (2,047 bytes at most)"));
  const ScriptError error = parse_key_script(script_text, read.ax, script);
  if (error.reason != nullptr)
    fail(1, put_text(put_number(put_text(out, ", line "), error.line),
                     error.reason));
}

// The resident copy's segment, or 0: the one interrupt 21h points to, where
// it holds the signature.
uint16_t resident_segment() {
  const uint16_t segment = far_word(FarPtr{0x21 * 4 + 2, 0});
  for (uint16_t i = 0; i < sizeof keyshot_signature; ++i)
    if (real_pc.peek(FarPtr{near_offset(&keyshot_signature[i]), segment}) !=
        static_cast<uint8_t>(keyshot_signature[i]))
      return 0;
  return segment;
}

void set_vector(uint8_t number, void (*entry)()) {
  Registers r{word_of(0x25, number), 0, 0,
              near_offset(reinterpret_cast<const void *>(entry))};
  dos_call(r);
}

uint32_t vector(uint8_t number) {
  return far_word(FarPtr{static_cast<uint16_t>(number * 4), 0}) |
         uint32_t(far_word(FarPtr{static_cast<uint16_t>(number * 4 + 2), 0}))
             << 16;
}

// Text mode 3, cleared: each program starts on the same screen.
void reset_screen() {
  Registers r{0x0003, 0, 0, 0};
  video_bios_call(r);
}

// The hooks in place, the environment given back, and the image with its
// stack kept resident (function 31h).
[[noreturn]] void stay_resident() {
  keyshot_hook_stack = StackPointer{keyshot_hook_stack_top(), own_segment()};
  keyshot_old21 = vector(0x21);
  keyshot_old16 = vector(0x16);
  keyshot_old08 = vector(0x08);
  set_vector(0x21, keyshot_hook21);
  set_vector(0x16, keyshot_hook16);
  set_vector(0x08, keyshot_hook08);
  const uint16_t environment =
      far_word(FarPtr{environment_word, own_segment()});
  if (environment != 0) {
    Registers free{0x4900, 0, 0, 0};
    dos_call(free, own_segment(), environment);
    real_pc.poke(FarPtr{environment_word, own_segment()}, 0);
    real_pc.poke(FarPtr{environment_word + 1, own_segment()}, 0);
  }
  const uint16_t paragraphs =
      static_cast<uint16_t>(com_stack_top_paragraph() - own_segment());
  for (;;) {
    Registers keep{0x3100, 0, 0, paragraphs};
    dos_call(keep);
  }
}

} // namespace

extern "C" void com_main() {
  if (!read_command_tail() || word_count == 1)
    fail(2, put_text(message, "usage: KEYSHOT [BASE SCRIPT]"));
  const uint16_t resident = resident_segment();
  if (word_count == 0) {
    if (resident != 0)
      com_exit(0);
    stay_resident();
  }
  Arming arming;
  read_script(words[1], arming.script);
  for (uint16_t i = 0; i < keyshot_base_bytes; ++i)
    arming.base[i] = words[0][i];
  reset_screen();
  if (resident == 0) {
    keyshot_arming = arming;
    keyshot_phase = Phase::armed;
    stay_resident();
  }
  real_pc.copy_to(FarPtr{near_offset(&keyshot_arming), resident},
                  reinterpret_cast<const uint8_t *>(&arming), sizeof arming);
  real_pc.poke(FarPtr{near_offset(&keyshot_phase), resident},
               static_cast<uint8_t>(Phase::armed));
  com_exit(0);
}
