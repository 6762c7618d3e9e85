// Number text for the field records.
#pragma once

#include "program/screen/screen_record.h"

// Into state.number_text: 11 characters, right-aligned, unused front
// characters NUL; then a NUL.
void number_to_text(int32_t value, uint16_t radix);
// Copies state.number_text's characters and their NUL; returns the position of
// the last byte stored.
char *place_number(char *destination);
uint32_t paragraphs_to_bytes(uint32_t value);
void show_byte_count(uint32_t paragraphs, ScreenRecord *field);
void two_digits(uint16_t value, char *destination);
