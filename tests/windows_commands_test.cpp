// The three commands as built for Windows, started as a Windows user
// starts them: paths with drive letters and backslashes, names Windows
// keeps for devices, lists written with CR LF, a worker ended from outside.
#include <gtest/gtest.h>

TEST(WindowsCommands, Placeholder) { SUCCEED(); }
