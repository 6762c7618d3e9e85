/*
 * Runs the packer on the host's own files, resolving the path against the current directory.
 */
#include "pack/command/pack_host.h"

#include "platform/host/host_files.h"

PackResult pack_file(const std::string &path, const Unpacker &unpacker) {
  SystemFiles files;
  PackRequest request;
  request.path = absolute_host_path(path, host_current_dir());
  request.unpacker = unpacker;
  return pack_program(files, request);
}
