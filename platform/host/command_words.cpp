/*
 * Takes arguments and environment from Windows' own UTF-16 copies there, ignoring main's
 * parameters, and elsewhere from argv and getenv unconverted.
 */
#include "platform/host/command_words.h"

#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>

#include "platform/host/windows_paths.h"

std::vector<std::string> command_arguments(int, char **) {
  int count = 0;
  wchar_t **words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  // Word 0 is the command's name; a failed split leaves `words` null and the list empty.
  for (int i = 1; words && i < count; ++i)
    args.push_back(utf8_of(words[i]));
  LocalFree(words);
  return args;
}

std::optional<std::string> environment_value(const char *name) {
  const wchar_t *value = _wgetenv(wide_of(name).c_str());
  return value ? std::optional<std::string>(utf8_of(value)) : std::nullopt;
}

#else

std::vector<std::string> command_arguments(int argc, char **argv) {
  // With argc 0 there is no name to skip, and starting at argv + 1 would pass the range's end.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::optional<std::string> environment_value(const char *name) {
  const char *value = getenv(name);
  // A variable set to nothing gives an empty string, not none.
  return value ? std::optional<std::string>(value) : std::nullopt;
}

#endif
