// The analysis of the loaded table: the statistics line and the report box.
#pragma once

void analyse_symbols();
void show_statistics();
void show_report();

// Forgets what the duplicate search knew, at program start.
void reset_symbols();
