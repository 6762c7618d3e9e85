/*
 * Turns raw bytes into text for JSON, CSV, a terminal or a hex dump. The JSON, validity and path
 * functions share one step: utf8_length measures the sequence at the current position, and a
 * result of 0 marks that single byte as bad. JSON and path text first try a test for plain ASCII,
 * which returns common input without that walk.
 */
#include "common/text_forms.h"

#include <stdio.h>

#include "platform/emulated_pc/cp437.h"

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0: no overlong
// forms, no surrogates, nothing above U+10FFFF.
size_t utf8_length(const std::string &s, size_t at) {
  // Past the end this reads as 0, which is no continuation byte, so a sequence cut short fails
  // without a bounds check of its own.
  const auto byte = [&](size_t i) {
    return i < s.size() ? static_cast<uint8_t>(s[i]) : 0;
  };
  const auto follows = [&](size_t i) { return (byte(i) & 0xC0) == 0x80; };
  const uint8_t lead = byte(at);
  if (lead < 0x80)
    return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    return follows(at + 1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const uint8_t second = byte(at + 1);
    // E0 9F BF would give U+07FF, which fits in two bytes; ED A0 80 would give U+D800, a
    // surrogate.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0))
      return 0;
    return follows(at + 1) && follows(at + 2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const uint8_t second = byte(at + 1);
    // F0 8F BF BF would give U+FFFF, which fits in three bytes; F4 90 80 80 would give U+110000.
    if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
      return 0;
    return follows(at + 1) && follows(at + 2) && follows(at + 3) ? 4 : 0;
  }
  return 0;
}

void append_u_escape(std::string &out, uint8_t value) {
  char escape[8];
  snprintf(escape, sizeof escape, "\\u%04x", value);
  out += escape;
}

// Text of printable ASCII with no quote or backslash, as most names are:
// it stands in JSON as it is.
bool is_plain_json(const std::string &bytes) {
  for (char c : bytes) {
    const uint8_t byte = static_cast<uint8_t>(c);
    // 7Fh passes here, since JSON lets it stand unescaped; is_plain_ascii refuses it.
    if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\')
      return false;
  }
  return true;
}

// Printable ASCII only, as most paths are: it is shown as it is.
bool is_plain_ascii(const std::string &bytes) {
  for (char c : bytes) {
    const uint8_t byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte >= 0x7F)
      return false;
  }
  return true;
}

} // namespace

std::string json_string(const std::string &bytes) {
  std::string out = "\"";
  if (is_plain_json(bytes)) {
    out.reserve(bytes.size() + 2);
    out += bytes;
    out += '"';
    return out;
  }
  for (size_t i = 0; i < bytes.size();) {
    const uint8_t byte = static_cast<uint8_t>(bytes[i]);
    const size_t length = utf8_length(bytes, i);
    if (length == 0 || byte < 0x20) {
      append_u_escape(out, byte);
      ++i;
      continue;
    }
    if (byte == '"' || byte == '\\')
      out += '\\';
    out.append(bytes, i, length);
    i += length;
  }
  return out + "\"";
}

bool is_valid_utf8(const std::string &bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = utf8_length(bytes, i);
    if (length == 0)
      return false;
    i += length;
  }
  return true;
}

std::string cp437_text(const std::string &bytes) {
  std::string out;
  for (char c : bytes)
    append_cp437(out, static_cast<uint8_t>(c));
  return out;
}

std::string csv_field(const std::string &text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos)
    return text;
  std::string out = "\"";
  // Inside quotes a quote is doubled: a"b becomes "a""b".
  for (char c : text)
    out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string shown_path(const std::string &bytes) {
  if (is_plain_ascii(bytes))
    return bytes;
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    const uint8_t byte = static_cast<uint8_t>(bytes[i]);
    const size_t length = utf8_length(bytes, i);
    // C2 80 to C2 9F are valid UTF-8 for the controls U+0080 to U+009F. Testing the length first
    // keeps the read of the second byte in bounds.
    const bool control = byte < 0x20 || byte == 0x7F ||
                         (byte == 0xC2 && length == 2 &&
                          static_cast<uint8_t>(bytes[i + 1]) < 0xA0);
    if (length == 0 || control) {
      out += '?';
      // One byte at a time, so C2 9B shows as two marks: 9B alone is then invalid.
      ++i;
      continue;
    }
    out.append(bytes, i, length);
    i += length;
  }
  return out;
}

std::string hex_bytes(const uint8_t *bytes, size_t count) {
  std::string out;
  // Two digits and the terminating zero.
  char pair[3];
  for (size_t i = 0; i < count; ++i) {
    snprintf(pair, sizeof pair, "%02x", bytes[i]);
    out += pair;
  }
  return out;
}
