#include "report/program_part.h"

#include "platform/host/whole_transfers.h"

namespace {

struct PartHeader {
  Totals totals;
  uint64_t sort_figure;
  uint64_t text_bytes;
  uint64_t complaint_bytes;
  uint64_t repeats_bytes;
  // Words as wide as the rest, so that no padding of uncleared bytes goes
  // through the pipe.
  uint64_t reason;
  uint64_t left_out;
};

} // namespace

bool send_part(int fd, const ProgramPart &part) {
  const PartHeader header{part.totals,         part.sort_figure,
                          part.text.size(),    part.complaint.size(),
                          part.repeats.size(), uint64_t(part.reason),
                          part.left_out};
  // One write: a worker stopped between the pieces of a part would leave
  // the report waiting in its read of the rest, where --timeout cannot
  // reach it.
  std::string bytes(reinterpret_cast<const char *>(&header), sizeof header);
  bytes += part.text;
  bytes += part.complaint;
  bytes += part.repeats;
  return write_all(fd, bytes.data(), bytes.size());
}

bool receive_part(int fd, ProgramPart &part) {
  PartHeader header{};
  if (!read_all(fd, &header, sizeof header))
    return false;
  part.totals = header.totals;
  part.sort_figure = header.sort_figure;
  part.reason = ErrorReason(header.reason);
  part.left_out = header.left_out != 0;
  part.text.resize(header.text_bytes);
  part.complaint.resize(header.complaint_bytes);
  part.repeats.resize(header.repeats_bytes);
  return read_all(fd, part.text.data(), part.text.size()) &&
         read_all(fd, part.complaint.data(), part.complaint.size()) &&
         read_all(fd, part.repeats.data(), part.repeats.size());
}

size_t part_header_bytes() { return sizeof(PartHeader); }
