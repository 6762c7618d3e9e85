// libFuzzer target: KVNX.COM's index of the UniqueTable, built here with
// KVNX_INDEX_IN_READ_SYMBOLS as the DOS build has it, run under the
// sanitizers on the emulated PC with the plain search as the oracle: in
// walks over tables of few names, and in whole runs (see
// tests/support/index_checks.h). Any broken property aborts with its text.
#include <stdio.h>
#include <stdlib.h>

#include "tests/support/index_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::vector<std::string> faults = faults_of_index_input(data, size);
  if (faults.empty())
    return 0;
  for (const std::string &fault : faults)
    fprintf(stderr, "kvnx fault: %s\n", fault.c_str());
  abort();
}
