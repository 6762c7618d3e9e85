#include "platform/emulated_pc/unpacked_file.h"

#include <string.h>

#include "formats/lzexe.h"
#include "formats/program_kind.h"
#include "platform/emulated_pc/bytes_file.h"

namespace {

// The whole file from its start, if it holds no more than `limit` bytes.
bool read_whole(HostFile &file, size_t limit, FileBytes &read) {
  return file.seek(0) && read_bytes_up_to(file, limit + 1, read) &&
         read.size <= limit;
}

} // namespace

bool read_up_to(HostFile &file, size_t limit, std::vector<uint8_t> &bytes) {
  constexpr size_t piece = 65536;
  // Each piece is read apart and only what came is kept: the bytes are not
  // first filled with zeros for a whole piece, most of which a small file
  // never reads over.
  const std::unique_ptr<uint8_t[]> buffer(new uint8_t[piece]);
  bytes.clear();
  // Room for the whole file at once: each byte is copied once, where a
  // vector grown piece by piece copies what it holds at every growth.
  const uint64_t size = file.opened_size();
  bytes.reserve(size_t(size < limit ? size : limit));
  while (bytes.size() < limit) {
    const size_t left = limit - bytes.size();
    const size_t asked = left < piece ? left : piece;
    const long got = file.read(buffer.get(), asked);
    if (got < 0)
      return false;
    bytes.insert(bytes.end(), buffer.get(), buffer.get() + got);
    if (size_t(got) < asked)
      break;
  }
  return true;
}

namespace {

// Room for at least `bytes` in `read`, the bytes read so far kept.
void make_room(FileBytes &read, size_t bytes) {
  if (read.room >= bytes)
    return;
  std::unique_ptr<uint8_t[]> larger(new uint8_t[bytes]);
  if (read.size != 0)
    memcpy(larger.get(), read.data.get(), read.size);
  read.data = std::move(larger);
  read.room = bytes;
}

} // namespace

bool read_bytes_up_to(HostFile &file, size_t limit, FileBytes &read) {
  // One byte past the size the file was opened with, so that the first
  // read takes a file that has not grown whole and sees its end.
  const uint64_t opened = file.opened_size();
  size_t asked = opened != 0 && opened < limit ? size_t(opened) + 1 : 65536;
  if (asked > limit)
    asked = limit;
  read.size = 0;
  make_room(read, asked);
  for (;;) {
    const long got = file.read(read.data.get() + read.size, asked - read.size);
    if (got < 0)
      return false;
    read.size += size_t(got);
    if (read.size < asked || asked == limit)
      return true;
    asked = asked > limit / 2 ? limit : 2 * asked;
    make_room(read, asked);
  }
}

std::unique_ptr<HostFile> unpacked_view(std::unique_ptr<HostFile> file) {
  uint8_t header[0x20];
  const long got = file->read(header, sizeof header);
  FileBytes read;
  const bool packed =
      got == long(sizeof header) &&
      lzexe_version(std::span<const uint8_t>(header)) == LzexeVersion::v091;
  // A packed file, as a whole, comes into memory once; a plain one is
  // read by DOS from its start, as it is.
  if (!packed || !read_whole(*file, kind_bytes_limit, read)) {
    file->seek(0);
    return file;
  }
  const std::shared_ptr<const LzexeUnpacked> inside =
      unpack_lzexe_shared(read.bytes());
  if (!inside->ok) {
    file->seek(0);
    return file;
  }
  // The unpacked bytes are shared with the unpacker's last result.
  return std::make_unique<BytesFile>(
      std::shared_ptr<const std::vector<uint8_t>>(inside, &inside->file),
      file->modified(), file->owner_writable());
}
