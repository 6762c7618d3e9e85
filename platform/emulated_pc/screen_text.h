// The displayed text screen as the characters a person reads: the 25 rows
// of 80 cells, each glyph of code page 437 as UTF-8. The host's text screen
// prints it; the web page shows it as its screen text.
#pragma once

#include <stdint.h>

#include <string>

// The 25 rows as lines, each ended by "\n", trailing blanks trimmed.
std::string screen_as_text(const uint8_t *cells);
