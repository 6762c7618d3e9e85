// The entries of a folder on Windows, as the system's search of FOLDER\*
// gives them: the host's files and kvnx-report's walk read folders alike.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct WindowsEntry {
  std::string name; // UTF-8
  DWORD attributes;
};

// Every entry of the folder at the wide path `native`, "." and ".." left
// out, in the order the system gives them. ERROR_SUCCESS when the whole
// folder was read, an empty one included; else the system's error, with
// the entries read before it.
DWORD read_windows_directory(const std::wstring &native,
                             std::vector<WindowsEntry> &entries);
