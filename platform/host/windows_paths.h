// Paths on Windows. Inside Korvanex a host path keeps one form on every
// host: absolute paths start with "/", pieces are joined by "/". On
// Windows the root "/" holds the drives, so that C:\clip\PAYROLL.EXE is
// "/C:/clip/PAYROLL.EXE" inside and the folders of a share \\srv\data are
// "//srv/data". These functions turn the user's paths into that form and
// back, and that form into the wide paths the system calls take.
#pragma once

#include <optional>
#include <string>

// UTF-8 and the UTF-16 of the system calls.
std::wstring wide_of(const std::string &text);
std::string utf8_of(const std::wstring &text);

// A path as the user writes it (C:\a\b, ..\b, a/b, \a, \\srv\share\a)
// in the inner form: backslashes become slashes, a drive or share gets
// its leading "/", a rooted path the drive of `cwd`. A relative path stays
// relative.
std::string inner_path(const std::string &given, const std::string &cwd);

// The inner form shown to the user: C:\a\b, \\srv\share\a.
std::string user_form_path(const std::string &inner);

// The wide path the system calls take for an absolute inner path, with
// the \\?\ prefix that lifts the limit of 260 characters; none for the
// root of the drives.
std::optional<std::wstring> system_path(const std::string &inner);

// The inner form of a full path the system gave (\\?\C:\a, C:\a,
// \\?\UNC\srv\share).
std::string inner_of_system(const std::wstring &path);

// A name Windows keeps for a device in every folder (CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9, with any extension): the last piece of `path`.
bool reserved_device_name(const std::string &path);
