#include "report/packable.h"

#include "pack/pack_program.h"
#include "pack/unpacker.h"

std::string packability(HostFiles &files, const std::string &path,
                        const PcSettings &settings, bool unpack) {
  PackRequest request;
  request.path = path;
  request.settings = settings;
  // The packer reads the file as it is and unpacks it itself.
  request.settings.unpack = false;
  if (unpack)
    request.unpacker = lzexe_unpacker();
  const PackResult result = pack_program(files, request);
  return result.ok ? "" : reason_word(result.reason);
}
