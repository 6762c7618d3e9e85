// libFuzzer target: the command tail, split and validated by the program
// against a small valid target. Any broken property aborts with its text.
#include <stdio.h>
#include <stdlib.h>

#include "tests/support/safety_checked_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::vector<std::string> faults = faults_of_command_tail(data, size);
  if (faults.empty())
    return 0;
  for (const std::string &fault : faults)
    fprintf(stderr, "kvnx fault: %s\n", fault.c_str());
  abort();
}
