// Numbers as text: signed 32-bit values, right-aligned in number_text, and
// their placing into the text of a field record.
#include "program/screen/numbers.h"

#include "program/ground/run_state.h"

namespace {

constexpr uint16_t number_chars = 11;

} // namespace

void number_to_text(int32_t value, uint16_t radix) {
  for (uint16_t i = 0; i < sizeof state.number_text; ++i)
    state.number_text[i] = 0;
  const bool negative = value < 0;
  // The two's complement read as unsigned: -2,147,483,648 keeps its digits.
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (negative)
    magnitude = 0u - magnitude;
  uint16_t position = number_chars;
  do {
    const uint8_t digit = static_cast<uint8_t>(magnitude % radix);
    magnitude /= radix;
    state.number_text[--position] =
        static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
  } while (magnitude != 0 && position != 0);
  if (negative && position != 0)
    state.number_text[--position] = '-';
}

char *place_number(char *destination) {
  uint16_t source = 0;
  while (source < number_chars && state.number_text[source] == 0)
    ++source;
  // At most 11 bytes: a text of 11 characters goes without its NUL.
  char *last = destination;
  for (uint16_t stored = 0; stored < number_chars; ++stored) {
    last = destination + stored;
    *last = state.number_text[source];
    if (state.number_text[source++] == 0)
      break;
  }
  return last;
}

uint32_t paragraphs_to_bytes(uint32_t value) { return value << 4; }

void show_byte_count(uint32_t paragraphs, ScreenRecord *field) {
  number_to_text(static_cast<int32_t>(paragraphs_to_bytes(paragraphs)), 10);
  place_number(text_of(field));
  show_record(field);
}

void two_digits(uint16_t value, char *destination) {
  destination[0] = static_cast<char>('0' + value / 10);
  destination[1] = static_cast<char>('0' + value % 10);
}
