#include "report/ending_words.h"

const char *const no_table_in_file =
    "not a Clipper Summer '87 program: what stands at its entry point leads "
    "to no symbol table inside the file";
