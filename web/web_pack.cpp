/*
 * Turns a bare file name and the unpack choice into one request for pack_program.
 */
#include "web/web_pack.h"

#include "pack/unpacker.h"

PackResult pack_in_page(const std::string &name, bool unpack,
                        HostFiles &files) {
  PackRequest request;
  request.path = "/" + name;
  if (unpack)
    request.unpacker = lzexe_unpacker();
  return pack_program(files, request);
}
