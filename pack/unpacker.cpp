/*
 * Adapts unpack_lzexe to the Unpacker callback: the output is replaced only on success, and the
 * problem text only on failure.
 */
#include "pack/unpacker.h"

#include "formats/lzexe.h"

Unpacker lzexe_unpacker() {
  return [](const std::vector<uint8_t> &file, std::vector<uint8_t> &program,
            std::string &problem) {
    LzexeUnpacked unpacked = unpack_lzexe(file);
    if (!unpacked.ok) {
      problem = unpacked.problem;
      return false;
    }
    program = std::move(unpacked.file);
    return true;
  };
}
