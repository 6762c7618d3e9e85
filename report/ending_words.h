// The words of an ending that only the report finds: the run itself ends
// in one of the panel's messages (ending_message), which would mislead.
#pragma once

// The words of a file that the run took for a Summer '87 program by
// chance: its start-up code led to no symbol table inside the file.
extern const char *const no_table_in_file;
