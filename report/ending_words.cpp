#include "report/ending_words.h"

const char *const no_table_in_file =
    "not a Clipper Summer '87 program: what stands at its entry point leads "
    "to no symbol table inside the file";

std::string ending_words(ErrorRecord ending, const std::string &panel_message) {
  if (ending == msg_no_memory)
    return "ERROR: the symbol table does not fit the emulated PC's memory "
           "(KVNX_MEMORY)";
  return panel_message;
}
