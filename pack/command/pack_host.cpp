#include "pack/command/pack_host.h"

#include "platform/host/posix_files.h"

PackResult pack_file(const std::string &path, const Unpacker &unpacker) {
  PosixFiles files;
  PackRequest request;
  request.path =
      !path.empty() && path[0] == '/' ? path : host_current_dir() + "/" + path;
  request.unpacker = unpacker;
  return pack_program(files, request);
}
