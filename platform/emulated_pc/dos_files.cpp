/*
 * Keeps one table of host files indexed by DOS handle, where an empty slot means a closed handle.
 * A successful open fills a slot, and the other calls find theirs through file(), so a handle that
 * is not open makes them return false. Host exceptions pass through; the emulated PC's DOS
 * services catch them.
 */
#include "platform/emulated_pc/dos_files.h"

#include "platform/emulated_pc/unpacked_file.h"

namespace {

// Access code in bits 0-2 of the mode: 0 read, 1 write, 2 read and write.
// The sharing and inheritance bits above them mean nothing here.
enum class Access { read, write, invalid };

// Write and read-write are one case because both need an owner-writable file: 42h masks to 2 and
// gives write, while 3 to 7 are invalid.
Access access_of(uint8_t mode) {
  switch (mode & 0x07) {
  case 0:
    return Access::read;
  case 1:
  case 2:
    return Access::write;
  default:
    return Access::invalid;
  }
}

} // namespace

HostFile *DosFiles::file(uint16_t handle) {
  // The range check guards the array index; handle 20 would lie past its end.
  if (handle < first_file_handle || handle >= process_handles)
    return nullptr;
  return open_[handle].get();
}

bool DosFiles::open(const std::string &dos_path, uint8_t mode,
                    uint16_t &handle) {
  Access access = access_of(mode);
  if (access == Access::invalid)
    return false;
  uint16_t free = first_file_handle;
  while (free < process_handles && open_[free])
    ++free;
  if (free == process_handles)
    return false;
  std::string host_path = resolve_dos_path(dos_path, drives_, files_);
  if (host_path.empty())
    return false;
  std::unique_ptr<HostFile> opened = files_.open_read(host_path);
  if (!opened)
    return false;
  if (access == Access::write && !opened->owner_writable())
    return false;
  // The slot is filled after the last refusal, so a failed open changes neither the table nor the
  // caller's handle.
  open_[free] = unpack_ ? unpacked_view(std::move(opened)) : std::move(opened);
  handle = free;
  return true;
}

void DosFiles::close_all() {
  for (std::unique_ptr<HostFile> &file : open_)
    file.reset();
}

bool DosFiles::close(uint16_t handle) {
  if (!file(handle))
    return false;
  open_[handle].reset();
  return true;
}

bool DosFiles::read(uint16_t handle, uint16_t count, uint8_t *dest,
                    uint16_t &delivered) {
  HostFile *f = file(handle);
  if (!f)
    return false;
  long got = f->read(dest, count);
  if (got < 0)
    return false;
  // Zero bytes at the end of the file still count as success.
  delivered = uint16_t(got);
  return true;
}

bool DosFiles::seek(uint16_t handle, uint32_t offset) {
  HostFile *f = file(handle);
  return f && f->seek(offset);
}

bool DosFiles::stamp(uint16_t handle, PackedStamp &stamp) {
  HostFile *f = file(handle);
  if (!f)
    return false;
  stamp = pack_stamp(f->modified());
  return true;
}
