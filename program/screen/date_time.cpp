// The target's directory date and time as text, in the order and with the
// separators of the DOS country settings, the time on a 12-hour clock.
#include "program/screen/date_time.h"
#include "program/ground/run_state.h"
#include "program/screen/numbers.h"

namespace {

constexpr uint16_t date_chars = 8;
constexpr uint16_t time_chars = 6;

// Positions of the day, the month and the year in the date text, for the
// three DOS date orders: month/day/year, day/month/year, year/month/day.
struct DatePlacement {
  uint8_t day;
  uint8_t month;
  uint8_t year;
};
constexpr DatePlacement placements[3] = {{3, 0, 6}, {0, 3, 6}, {6, 3, 0}};

// Country information as DOS 3 lays it out: the date order word first, the
// date separator at byte 11 and the time separator at byte 13. Later DOS
// versions keep the order word but move the separators, so only DOS 3 is
// asked for them.
constexpr uint16_t date_separator_byte = 11;
constexpr uint16_t time_separator_byte = 13;

void take_country_information() {
  const DosVersion version = pc().dos_version();
  if (version.major == 0)
    return;
  uint8_t buffer[country_buffer_bytes];
  if (!pc().dos_country(buffer))
    return;
  const uint16_t order = static_cast<uint16_t>(buffer[0] | buffer[1] << 8);
  // DOS defines no other order; anything else reads month/day/year.
  state.country.date_order = order <= 2 ? order : 0;
  if (version.major == 3) {
    state.country.date_separator =
        static_cast<char>(buffer[date_separator_byte]);
    state.country.time_separator =
        static_cast<char>(buffer[time_separator_byte]);
  }
}

void copy_text(const char *text, char *destination, uint16_t count,
               uint16_t room) {
  if (count > room)
    count = room;
  for (uint16_t i = 0; i < count; ++i)
    destination[i] = text[i];
}

} // namespace

void load_country_format() {
  if (state.country.loaded)
    return;
  state.country.date_order = 0;
  state.country.date_separator = '/';
  state.country.time_separator = ':';
  take_country_information();
  state.date_text[2] = state.date_text[5] = state.country.date_separator;
  state.time_text[2] = state.country.time_separator;
  state.country.loaded = true;
}

void format_date(uint16_t packed_date, char *destination, uint16_t count) {
  load_country_format();
  const uint16_t day = packed_date & 0x1F;
  const uint16_t month = (packed_date >> 5) & 0x0F;
  const uint16_t year = 1980 + (packed_date >> 9);
  const DatePlacement &at = placements[state.country.date_order];
  two_digits(month, state.date_text + at.month);
  if (state.country.date_order == 0 && month <= 9)
    state.date_text[0] = ' ';
  two_digits(day, state.date_text + at.day);
  two_digits(year % 100, state.date_text + at.year);
  copy_text(state.date_text, destination, count, date_chars);
}

void format_time(uint16_t packed_time, char *destination, uint16_t count) {
  load_country_format();
  uint16_t hours = packed_time >> 11;
  const uint16_t minutes = (packed_time >> 5) & 0x3F;
  state.time_text[5] = hours >= 12 ? 'p' : 'a';
  if (hours >= 13)
    hours -= 12;
  two_digits(hours, state.time_text);
  two_digits(minutes, state.time_text + 3);
  if (state.time_text[0] == '0')
    state.time_text[0] = ' ';
  copy_text(state.time_text, destination, count, time_chars);
}
