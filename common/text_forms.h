// Bytes from the host and from the target as text for the output forms:
// JSON strings that are valid whatever the bytes, RFC 4180 fields, and
// lines safe to show on a terminal.
#pragma once

#include <stdint.h>

#include <string>

// A JSON string literal of `bytes`. Valid UTF-8 is kept; each byte that is
// not part of a valid UTF-8 sequence becomes \u00XX, the character of the
// same value in Latin-1, so the document is valid JSON for any path.
std::string json_string(const std::string &bytes);
// True when every byte is part of a valid UTF-8 sequence.
bool is_valid_utf8(const std::string &bytes);
// The bytes of a name from the target, in code page 437, as UTF-8.
std::string cp437_text(const std::string &bytes);
// A CSV field, quoted when it holds a comma, a quote, CR or LF.
std::string csv_field(const std::string &text);
// A path for the table: every control character and every byte that is
// not valid UTF-8 shown as "?", so a file name cannot move the cursor or
// change the terminal.
std::string shown_path(const std::string &bytes);
std::string hex_bytes(const uint8_t *bytes, size_t count);
