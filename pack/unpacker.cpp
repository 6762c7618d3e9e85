#include "pack/unpacker.h"

Unpacker lzexe_unpacker() {
  return [](const std::vector<uint8_t> &, std::vector<uint8_t> &,
            std::string &problem) {
    problem = "this build of kvnx-pack has no LZEXE unpacker";
    return false;
  };
}
