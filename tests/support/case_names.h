// Names for the cases of a parameterised test, made from their descriptions.
#pragma once

#include <cctype>
#include <string>

// The letters and digits of `description`, such as "emptytable" for
// "empty table": a name the test runner accepts.
inline std::string case_name(const char *description) {
  std::string name;
  for (const char *c = description; *c != 0; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c)))
      name += *c;
  return name;
}
