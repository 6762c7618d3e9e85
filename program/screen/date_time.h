// Date and time text in the order and with the separators of the DOS
// country settings.
#pragma once

#include <stdint.h>

void format_date(uint16_t packed_date, char *destination, uint16_t count);
void format_time(uint16_t packed_time, char *destination, uint16_t count);
void load_country_format();
