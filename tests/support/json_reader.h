// A strict reader of JSON (RFC 8259) and of CSV (RFC 4180) for the checks of
// kvnx-report's forms: it accepts nothing a conforming reader would refuse
// (raw control characters in strings, bytes that are no UTF-8, lone
// surrogates, trailing commas, text after the document).
#pragma once

#include <optional>
#include <string>
#include <vector>

struct JsonValue {
  enum Kind { null, boolean, number, string, array, object };
  Kind kind = null;
  bool truth = false;
  std::string text; // a number as written, or a string's UTF-8 bytes
  std::string name; // its name, as a member of an object
  std::vector<JsonValue> items; // of an array, or the members of an object

  // The member named `name` of an object, or null.
  const JsonValue *member(const std::string &name) const;
};

// The document, or none with `error` saying where it went wrong.
std::optional<JsonValue> read_json(const std::string &document,
                                   std::string &error);

// The length of the well-formed UTF-8 sequence at `at` (no overlong form,
// no surrogate, nothing past U+10FFFF), or 0; its code point in `point`.
size_t utf8_sequence(const std::string &text, size_t at, uint32_t &point);

// The records of a CSV text whose lines end in LF, each a list of fields;
// none when a quoted field is not closed or a quote stands inside an
// unquoted one.
std::optional<std::vector<std::vector<std::string>>>
read_csv(const std::string &text);
