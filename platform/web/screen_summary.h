// The screen as a screen reader should hear it: not 25 rows of frame
// characters, but the lines that say what the run found.
#pragma once

#include <stdint.h>

#include <string>

// The panel's upper and lower message lines (the statistics line or an
// error, then the line under it), each trimmed, as "upper. lower"; where
// the run showed the help screen, its words without the frame around them.
// "" for a screen with nothing on it.
std::string screen_summary(const uint8_t *cells);
