// The run of KEYSHOT.COM: the settled screens, the keys of each step, the
// files it writes, the fixed date and time, and the end of the program.
#include "tests/dos/keyshot_run.h"

#include "platform/real_dos/dos_pc.h"
#include "platform/real_dos/interrupts.h"
#include "platform/real_dos/startup.h"
#include "tests/dos/keyshot.h"
#include "tests/dos/number_text.h"

namespace {

constinit DosPc pc;

constexpr uint16_t bios_data = 0x40;
constexpr uint16_t text_bytes = 4000;
constexpr uint16_t cga_bytes = 16384;
constexpr uint16_t vector_bytes = 1024;

// The date and time every run starts at, and the time every step starts
// at again: 15 June 1994, 10:20:30 (the BIOS counts 1,193,180 / 65,536
// ticks a second from midnight). A screen drawn within a second of its
// keys shows the same time in every run.
constexpr uint16_t start_year = 1994;
constexpr uint8_t start_month = 6, start_day = 15;
constexpr uint32_t start_ticks =
    (10 * 3600 + 20 * 60 + 30) * 1193180ull / 65536 + 1;

// How far the script has come with the program now running: cleared when
// the shell starts it.
struct ScriptRun {
  uint16_t target_psp;   // found at the program's first call
  uint8_t next_step;     // the steps pushed so far
  uint8_t shots;         // the screens saved so far
  uint8_t unsettled;     // of them, those saved at the limit
  uint16_t step_began;   // the tick of the last keys (or of the start)
  uint16_t still_since;  // the tick since which nothing changed
  uint16_t last_request; // the tick of the last request for a key
  uint8_t modes[max_script_steps + 2]; // the video mode of each screen
};

ScriptRun run;
uint32_t seen_hash;            // of the screen last looked at
uint8_t chunk[512];            // of the screen, as it is hashed
uint8_t vectors[vector_bytes]; // as they were when the program started
char file_name[keyshot_base_bytes + 4];
// BASE.LOG: the function and name of each DOS call on a file, a line each.
constexpr uint16_t file_log_bytes = 3072;
char file_log[file_log_bytes];
uint16_t file_log_used;

void set_far_word(FarPtr at, uint16_t value) {
  pc.poke(at, static_cast<uint8_t>(value));
  pc.poke(far_add(at, 1), static_cast<uint8_t>(value >> 8));
}

uint16_t ticks() { return far_word(FarPtr{0x6C, bios_data}); }

uint8_t video_mode() { return pc.peek(FarPtr{0x49, bios_data}); }

// The screen as the video mode keeps it: the 80 x 25 cells of a text mode,
// or the whole 16 KiB of a CGA graphics mode (4, 5, 6).
struct ScreenMemory {
  uint16_t segment;
  uint16_t bytes;
};

ScreenMemory screen_memory() {
  const uint8_t mode = video_mode();
  if (mode >= 4 && mode <= 6)
    return ScreenMemory{0xB800, cga_bytes};
  return ScreenMemory{mode == 7 ? uint16_t(0xB000) : uint16_t(0xB800),
                      text_bytes};
}

// FNV-1a over the screen: a screen that changed almost surely changes it.
uint32_t screen_hash() {
  const ScreenMemory screen = screen_memory();
  uint32_t hash = 2166136261u ^ video_mode();
  for (uint16_t at = 0; at < screen.bytes; at += sizeof chunk) {
    const uint16_t left = static_cast<uint16_t>(screen.bytes - at);
    const uint16_t count = left < sizeof chunk ? left : sizeof chunk;
    pc.copy_from(FarPtr{at, screen.segment}, chunk, count);
    for (uint16_t i = 0; i < count; ++i)
      hash = (hash ^ chunk[i]) * 16777619u;
  }
  return hash;
}

bool keyboard_empty() {
  return far_word(FarPtr{0x1A, bios_data}) == far_word(FarPtr{0x1C, bios_data});
}

uint16_t current_psp() {
  Registers r{0x6200, 0, 0, 0};
  dos_call(r);
  return r.bx;
}

void set_psp(uint16_t segment) {
  Registers r{0x5000, segment, 0, 0};
  dos_call(r);
}

// The file BASE.EXT, written whole under the resident copy's own process,
// so that the program's file handles are neither used nor counted.
void write_file(const char *extension, FarPtr bytes, uint16_t count) {
  uint16_t at = 0;
  for (; keyshot_arming.base[at] != 0; ++at)
    file_name[at] = keyshot_arming.base[at];
  file_name[at++] = '.';
  for (uint16_t i = 0; extension[i] != 0; ++i)
    file_name[at++] = extension[i];
  file_name[at] = 0;
  const uint16_t program_psp = current_psp();
  set_psp(com_psp_segment);
  Registers create{
      0x3C00, 0, 0,
      static_cast<uint16_t>(reinterpret_cast<uintptr_t>(file_name))};
  if (!dos_call(create)) {
    Registers write{0x4000, create.ax, count, bytes.offset};
    dos_call(write, bytes.segment, com_psp_segment);
    Registers close{0x3E00, create.ax, 0, 0};
    dos_call(close);
  }
  set_psp(program_psp);
}

void write_text(const char *extension, const char *text, uint16_t count) {
  write_file(extension,
             FarPtr{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(text)),
                    com_psp_segment},
             count);
}

char *put_text(char *out, const char *text) {
  while (*text != 0)
    *out++ = *text++;
  return out;
}

enum class Ending : uint8_t {
  by_itself, // with BASE.EX
  forced,    // after the last step
  hung,      // no key asked for
  unseen,    // found over when the shell starts the next program
};

// BASE.END: "EXIT n", "FORCED", "HUNG" or "UNSEEN", then the steps pushed
// of the script's, the screens saved at the limit rather than settled, and the
// video mode of each screen saved (in hex, the last one BASE.EX's where it
// ended by itself).
void write_end(Ending ending, uint8_t return_code) {
  char text[64 + 3 * (max_script_steps + 2)];
  constexpr const char *words[] = {"EXIT ", "FORCED", "HUNG", "UNSEEN"};
  char *out = put_text(text, words[static_cast<uint8_t>(ending)]);
  if (ending == Ending::by_itself)
    out = put_number(out, return_code);
  out = put_number(put_text(out, "\r\nSTEPS "), run.next_step);
  out = put_number(put_text(out, " OF "), keyshot_arming.script.steps);
  out = put_number(put_text(out, "\r\nUNSETTLED "), run.unsettled);
  out = put_text(out, "\r\nMODES");
  for (uint8_t i = 0; i < run.shots; ++i)
    out = put_hex(put_text(out, " "), run.modes[i]);
  if (ending == Ending::by_itself)
    out = put_hex(put_text(out, " "), video_mode());
  out = put_text(out, "\r\n");
  write_text("END", text, static_cast<uint16_t>(out - text));
  write_text("LOG", file_log, file_log_used);
}

void save_screen(const char *extension) {
  const ScreenMemory screen = screen_memory();
  write_file(extension, FarPtr{0, screen.segment}, screen.bytes);
}

void save_numbered_screen() {
  run.modes[run.shots] = video_mode();
  const char extension[3] = {static_cast<char>('0' + run.shots / 10),
                             static_cast<char>('0' + run.shots % 10), 0};
  save_screen(extension);
  ++run.shots;
}

// Waits for the next timer tick, so that what follows starts at the same
// point of a tick in every run.
void wait_next_tick() {
  const uint16_t before = ticks();
  while (ticks() == before)
    asm volatile("sti\n\thlt\n\tcli" ::: "memory");
}

void set_clock() {
  wait_next_tick();
  set_far_word(FarPtr{0x6C, bios_data}, static_cast<uint16_t>(start_ticks));
  set_far_word(FarPtr{0x6E, bios_data},
               static_cast<uint16_t>(start_ticks >> 16));
  pc.poke(FarPtr{0x70, bios_data}, 0); // no midnight passed
}

void push_keys(uint8_t step) {
  const KeyScript &script = keyshot_arming.script;
  uint16_t start = far_word(FarPtr{0x80, bios_data});
  uint16_t end = far_word(FarPtr{0x82, bios_data});
  if (start == 0 || end <= start) {
    start = 0x1E;
    end = 0x3E;
  }
  const uint16_t head = far_word(FarPtr{0x1A, bios_data});
  uint16_t tail = far_word(FarPtr{0x1C, bios_data});
  for (uint8_t k = script.first_key[step]; k < script.first_key[step + 1];
       ++k) {
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= end)
      next = start;
    if (next == head)
      break; // full: cannot happen, the buffer was empty
    set_far_word(FarPtr{tail, bios_data}, script.keys[k]);
    tail = next;
  }
  set_far_word(FarPtr{0x1C, bios_data}, tail);
}

// The program's vectors back as they were, then DOS ends it: the call goes
// on to DOS as function 4Ch.
void force_exit(HookFrame &frame, Ending ending, uint8_t return_code) {
  write_end(ending, return_code);
  keyshot_phase = Phase::idle;
  pc.copy_to(FarPtr{0, 0}, vectors, vector_bytes);
  frame.eax = 0x4C00 | return_code;
  keyshot_chain = keyshot_old21;
}

// Saves the screen and takes the next step once it has settled; true when
// it did.
bool step_if_settled(HookFrame &frame) {
  const uint16_t now = ticks();
  if (const uint32_t hash = screen_hash(); hash != seen_hash) {
    seen_hash = hash;
    run.still_since = now;
  }
  const KeyScript &script = keyshot_arming.script;
  const bool settled =
      static_cast<uint16_t>(now - run.still_since) >= script.settle_ticks;
  if (!settled &&
      static_cast<uint16_t>(now - run.step_began) < script.limit_ticks)
    return false;
  if (!settled)
    ++run.unsettled;
  save_numbered_screen();
  if (run.next_step == script.steps) {
    force_exit(frame, Ending::forced, keyshot_forced_exit);
    return true;
  }
  set_clock();
  push_keys(run.next_step++);
  run.step_began = run.still_since = run.last_request = ticks();
  return true;
}

} // namespace

uint16_t far_word(FarPtr at) {
  return static_cast<uint16_t>(pc.peek(at) | pc.peek(far_add(at, 1)) << 8);
}

void flush_keyboard() {
  set_far_word(FarPtr{0x1C, bios_data}, far_word(FarPtr{0x1A, bios_data}));
}

void start_run() {
  keyshot_phase = Phase::running;
  run = ScriptRun{};
  file_log_used = 0;
  pc.copy_from(FarPtr{0, 0}, vectors, vector_bytes);
  flush_keyboard();
  Registers date{0x2B00, 0, start_year, word_of(start_month, start_day)};
  dos_call(date);
  set_clock();
  seen_hash = screen_hash();
  run.step_began = run.still_since = run.last_request = ticks();
}

void note_program_call() {
  if (run.target_psp == 0)
    run.target_psp = current_psp();
}

void note_work() { run.still_since = ticks(); }

void note_file_call(uint8_t function, FarPtr name) {
  note_work();
  // A line of at most 3 + 80 + 2 bytes; "..." where no more fit.
  constexpr uint16_t line_bytes = 85;
  if (file_log_used > file_log_bytes - 2 * line_bytes) {
    if (file_log_used <= file_log_bytes - line_bytes)
      file_log_used = static_cast<uint16_t>(
          put_text(file_log + file_log_used, "...\r\n") - file_log);
    return;
  }
  char *out = put_text(put_hex(file_log + file_log_used, function), " ");
  for (uint16_t i = 0; i < 80; ++i) {
    const char c = static_cast<char>(pc.peek(far_add(name, i)));
    if (c == 0)
      break;
    *out++ = c;
  }
  out = put_text(out, "\r\n");
  file_log_used = static_cast<uint16_t>(out - file_log);
}

void wait_point(HookFrame &frame, bool waits) {
  run.last_request = ticks();
  if (!keyboard_empty())
    return;
  if (!waits) {
    step_if_settled(frame);
    return;
  }
  while (!step_if_settled(frame))
    asm volatile("sti\n\thlt\n\tcli" ::: "memory");
}

void end_if_hung(HookFrame &frame) {
  if (static_cast<uint16_t>(ticks() - run.last_request) <
      keyshot_arming.script.limit_ticks)
    return;
  ++run.unsettled;
  save_numbered_screen();
  force_exit(frame, Ending::hung, keyshot_hung_exit);
}

void end_run_unseen() {
  write_end(Ending::unseen, 0);
  keyshot_phase = Phase::idle;
}

void end_run_if_target(uint8_t return_code) {
  if (current_psp() != run.target_psp)
    return;
  save_screen("EX");
  write_end(Ending::by_itself, return_code);
  keyshot_phase = Phase::idle;
}
