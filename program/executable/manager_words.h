// The three words of the overlay manager's entry code that the search for
// the start-up code needs, kept between its steps.
#pragma once

#include <stdint.h>

struct ManagerWords {
  uint16_t manager_data_paragraph; // entry code 08h: its data segment
  uint16_t startup_offset;         // entry code 89h
  uint16_t startup_paragraph;      // entry code 8Bh
};

extern ManagerWords manager_words;
