// libFuzzer target: one whole run of Korvanex on the emulated PC, the input
// giving the target's bytes, the files beside it and a few settings (see
// tests/support/safety_checked_run.h). Any broken property aborts with its text.
#include <stdio.h>
#include <stdlib.h>

#include "tests/support/safety_checked_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::vector<std::string> faults = faults_of_run_input(data, size);
  if (faults.empty())
    return 0;
  for (const std::string &fault : faults)
    fprintf(stderr, "kvnx fault: %s\n", fault.c_str());
  abort();
}
