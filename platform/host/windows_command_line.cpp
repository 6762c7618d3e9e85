/*
 * Quotes one argument so that the started program's split gives it back unchanged.
 */
#include "platform/host/windows_command_line.h"

std::wstring quoted_argument(const std::wstring &arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    return arg;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Two backslashes before a quote become five: four read back as two, the fifth escapes the
    // quote.
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  // Doubled, or the last one would escape the closing quote.
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}
