// A run's ending in a tool's own words. The panel's messages are its own:
// one of them names the panel itself, which means nothing beside a row of
// a report, a packer's refusal or a page's table. Every other message says
// what happened and is kept as the panel shows it.
#pragma once

#include <string>

#include "program/ground/error_records.h"

// `panel_message`: the message the run ended with, as ending_message
// gives it.
std::string ending_words(ErrorRecord ending, const std::string &panel_message);

// The words of a file that the run took for a Summer '87 program by
// chance: its start-up code led to no symbol table inside the file.
extern const char *const no_table_in_file;
