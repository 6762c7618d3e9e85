/*
 * Answers a few first arguments with the command's own text. host_word_answer picks the text or
 * returns nullopt, which lets the caller go on to a run; print_host_answer sends the text through
 * a FileSink and turns the outcome into an exit code.
 */
#include "platform/host/host_words.h"

#include <stdio.h>

#include "platform/host/standard_output.h"
#include "platform/host/version.h"

namespace {

const char usage[] =
    "Usage: kvnx [FILE[.EXE] [/D]]\n"
    "       kvnx --help | -h | --version\n"
    "\n"
    "Runs Korvanex, which counts the repeated entries in the symbol table\n"
    "of a program built with Clipper Summer '87, on an emulated PC of its\n"
    "own. Without FILE it shows its help screen. Every argument but the\n"
    "words below goes to the DOS program unchanged.\n"
    "\n"
    "  FILE         the program to report on; .EXE is added where the name\n"
    "               has no full stop; a host path works too\n"
    "  /D           changes only the closing message line\n"
    "  -h, --help   this text\n"
    "  --version    the version\n"
    "\n"
    "Settings come from KVNX_ environment variables, such as KVNX_SCREEN,\n"
    "KVNX_SOUND and KVNX_TRACE: see kvnx(1).\n"
    "Exit status: 0 the run completed, 255 an error shown on the panel,\n"
    "2 a setting not valid, 3 output incomplete.\n";

} // namespace

std::optional<std::string>
host_word_answer(const std::vector<std::string> &args) {
  if (args.empty())
    return std::nullopt;
  // Only the first argument is compared, and as a whole: `--help X` gets the usage, while `X
  // --help` gives nullopt and stays a command line for the program.
  if (args[0] == "--help" || args[0] == "-h")
    return usage;
  if (args[0] == "--version")
    return std::string("kvnx ") + KVNX_VERSION + "\n";
  return std::nullopt;
}

int print_host_answer(const std::string &answer) {
  // The stream is borrowed, so the sink's finish flushes stdout and leaves it open.
  FileSink standard_output(stdout, false);
  standard_output.write(answer.data(), answer.size());
  return finish_standard_output(standard_output) ? 0
                                                 : incomplete_output_exit_code;
}
