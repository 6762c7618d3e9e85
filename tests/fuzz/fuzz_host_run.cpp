// libFuzzer target: the whole kvnx command, run_to_exit and the notices
// after it included, over a host in memory: the settings of screen, sound
// and output files, the terminal, and a run input for the program (see
// tests/support/command_checks.h). Standard error must agree with what the
// program did; any broken property aborts with its text.
#include <stdio.h>
#include <stdlib.h>

#include "tests/support/command_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::vector<std::string> faults = faults_of_host_run(data, size);
  if (faults.empty())
    return 0;
  for (const std::string &fault : faults)
    fprintf(stderr, "kvnx fault: %s\n", fault.c_str());
  abort();
}
