/*
 * Escapes a path byte by byte, with hex8 making the digits.
 */
#include "platform/emulated_pc/quoted_path.h"

#include <stdint.h>

#include "platform/emulated_pc/trace.h"

std::string quoted_path(const std::string &path) {
  std::string text = "\"";
  for (char c : path) {
    uint8_t byte = uint8_t(c);
    // A backslash passes unchanged: C:\A stays C:\A.
    if (byte >= 0x20 && byte <= 0x7E && byte != '"')
      text += c;
    else
      text += "\\x" + hex8(byte);
  }
  return text + "\"";
}
