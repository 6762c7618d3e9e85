// libFuzzer target: kvnx-report's option parser and its table, JSON and
// CSV forms over arbitrary arguments, names and figures (see
// tests/support/report_form_checks.h). Any broken property aborts with its
// text.
#include <stdio.h>
#include <stdlib.h>

#include "tests/support/report_form_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::vector<std::string> faults = faults_of_report_input(data, size);
  if (faults.empty())
    return 0;
  for (const std::string &fault : faults)
    fprintf(stderr, "kvnx fault: %s\n", fault.c_str());
  abort();
}
