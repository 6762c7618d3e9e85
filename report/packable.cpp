#include "report/packable.h"

#include "pack/pack_program.h"

std::string packability(HostFiles &files, const std::string &path,
                        const PcSettings &settings) {
  PackRequest request;
  request.path = path;
  request.settings = settings;
  // The packer reads the file as it is stored, as `kvnx-pack PROGRAM`
  // does: a program packed with LZEXE is refused as such, since packing
  // the program inside would give a file larger than the one stored.
  request.settings.unpack = false;
  const PackResult result = pack_program(files, request);
  return result.ok ? "" : reason_word(result.reason);
}
