// The host's files as this host has them: POSIX, or Windows.
#pragma once

#include <optional>
#include <string>

#ifdef _WIN32
#include "platform/host/windows_files.h"
using SystemFiles = WindowsFiles;
#else
#include "platform/host/posix_files.h"
using SystemFiles = PosixFiles;
#endif

// Whether a command-line argument is written as a host path rather than
// a plain name: it holds a "/" (on Windows also a "\\" or a drive).
bool written_as_path(const std::string &given);

// Why a path written on the command line names nothing the host can
// open as a file: on Windows a name it keeps for a device (CON, NUL,
// COM1.EXE); none on POSIX.
std::optional<std::string> refused_host_name(const std::string &given);

// A path the user gave, taken from `cwd` when it is relative, in the form
// the host's files take. Its "." and ".." are left to the host: after a
// symbolic link, ".." climbs from where the link leads.
std::string absolute_host_path(const std::string &given,
                               const std::string &cwd);

// A path the user gave in the form the host's files take, still relative
// when it is: itself on POSIX; on Windows with "/" for "\\" and its drive
// as "/C:".
std::string host_form(const std::string &given);

// A host path as the user reads it: itself on POSIX, C:\a\b on Windows.
std::string path_shown(const std::string &path);
