// libFuzzer target: kvnx-pack's whole check path (the panel's run, the
// decoding, the packing and the proof) on real corpus programs with bytes
// changed (see tests/support/pack_checked.h). Any broken property aborts
// with its text. The programs are read from KVNX_CORPUS (default: the
// build's corpus folder); without them every input is passed over.
#include <stdio.h>
#include <stdlib.h>

#include "tests/support/pack_checked.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *from = getenv("KVNX_CORPUS");
  static const std::filesystem::path corpus = from ? from : KVNX_CORPUS_DIR;
  const std::vector<std::string> faults =
      faults_of_pack_input(data, size, corpus);
  if (faults.empty())
    return 0;
  for (const std::string &fault : faults)
    fprintf(stderr, "kvnx-pack fault: %s\n", fault.c_str());
  abort();
}
