// libFuzzer target: arbitrary values of every KVNX_ setting through the
// whole kvnx command (see tests/support/command_checks.h): each taken with
// its documented meaning, or the run refused with the documented line,
// return code 2 and nothing changed. Any broken property aborts with its
// text.
#include <stdio.h>
#include <stdlib.h>

#include "tests/support/command_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::vector<std::string> faults = faults_of_settings(data, size);
  if (faults.empty())
    return 0;
  for (const std::string &fault : faults)
    fprintf(stderr, "kvnx fault: %s\n", fault.c_str());
  abort();
}
