// Names as DOS compares them: each ASCII letter whatever its case, every
// other byte as it is. The emulated DOS finds a file by this rule, and
// kvnx-pack refuses a name to be made that DOS would take for one there.
#pragma once

#include <string>

inline char dos_upper(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

// Whether DOS takes two names for one: letter case aside.
inline bool same_dos_name(const std::string &a, const std::string &b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (dos_upper(a[i]) != dos_upper(b[i]))
      return false;
  return true;
}
