// Names for the cases of a parameterised test, made from their descriptions.
#pragma once

#include <cctype>
#include <string>

// The words of `description` run together, each with a capital, such as
// "EmptyTable" for "empty table": a name the test runner accepts that
// still reads as the words.
inline std::string case_name(const std::string &description) {
  std::string name;
  bool word_start = true;
  for (char c : description) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!std::isalnum(u)) {
      word_start = true;
      continue;
    }
    name += word_start ? char(std::toupper(u)) : c;
    word_start = false;
  }
  return name;
}
