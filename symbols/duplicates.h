// The walk of the symbol table that counts distinct and repeated entries.
#pragma once

void find_duplicates();
