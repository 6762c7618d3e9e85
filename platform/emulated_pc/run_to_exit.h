// One run of the program on the emulated PC, as every entry that builds the
// PC makes it (the kvnx command, the tests, the web page): the command tail
// checked, the program run to its DOS exit, the notice after a run under a
// DOS too old for it and the one that names the target for what it is. Refusals
// and notices are bare reasons: each front end puts its own name before them
// ("kvnx: ", "kvnx-report: ").
#pragma once

#include <optional>
#include <string>

#include "platform/emulated_pc/emulated_pc.h"

// The return code of a run refused before it starts: a setting that is not
// valid, or a command tail too long for the process data.
constexpr int refused_run_exit_code = 2;

// The reason a command tail longer than the process data holds is refused.
std::optional<std::string> tail_refusal(const std::string &tail);

// Runs the program to its DOS exit and returns the return code.
int run_to_exit(EmulatedPc &pc, SoundOutput &sound);

// The line for the user after a run under a DOS too old for the program
// (by the program's own rule, dos_level_of), or "".
std::string after_run_notice(const PcSettings &settings);

// What the run ended with, in words, after run_to_exit, for a tool that
// shows no panel (the report, the packer, the page's rows): the message of
// the error record that ended it, as the panel's message line shows it,
// or for a run that ended before it drew anything (a DOS too old for it)
// the notice after the run. The one message that names the panel itself
// is said in the tools' own words.
std::string ending_message(const EmulatedPc &pc);

// The line after a run that names its target for what it is (packed with
// LZEXE, another compiler's program: formats/program_kind.h), or "" where
// the file says nothing that the panel does not, or was never opened. The
// run's settings, C:'s current directory on the host (`start_dir`) and the
// files it ran on find the file DOS opened; `return_code` is the run's.
std::string target_notice(const PcSettings &settings,
                          const std::string &start_dir, HostFiles &files,
                          int return_code);
