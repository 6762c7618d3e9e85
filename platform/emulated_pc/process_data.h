// Where the emulated DOS puts the starting program: its environment block,
// its program segment prefix and its own memory block, all kept low so that
// even the largest free region ends below conventional memory's top, A000h.
#pragma once

#include <stdint.h>

#include <string>

#include "platform/emulated_pc/memory.h"

constexpr uint16_t environment_segment = 0x0060;
constexpr uint16_t program_psp_segment = 0x0070;
// The program's image and its 1,024-byte stack end here; the free region's
// first header follows.
constexpr uint16_t program_stack_top = 0x0470;
constexpr uint16_t conventional_top = 0xA000;

constexpr uint16_t psp_environment_word = 0x2C;
constexpr uint16_t psp_tail_length = 0x80;
constexpr uint16_t psp_tail = 0x81;
constexpr uint16_t max_tail_bytes = 126;

// Writes the environment block and the prefix with `tail` (without its
// closing 0Dh, at most max_tail_bytes long).
void write_process_data(PcMemory &memory, const std::string &tail);
