// Locating the symbol table through the start-up code's pointer chain and
// loading it into its memory block.
#pragma once

void locate_symbol_table();
void load_symbol_table();
