#include "report/program_part.h"

#include <stdint.h>

#include <algorithm>
#include <cstring>
#include <utility>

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
  // One write, the fewest calls; the report takes it in whatever pieces
  // the pipe gives (PartInPieces).
  std::string bytes(reinterpret_cast<const char *>(&header), sizeof header);
  bytes += part.text;
  bytes += part.complaint;
  bytes += part.repeats;
  return write_all(fd, bytes.data(), bytes.size());
}

namespace {

PartHeader header_of(const std::string &bytes) {
  PartHeader header{};
  std::memcpy(&header, bytes.data(), sizeof header);
  return header;
}

// The texts' bytes a header announces; a sum too large for memory is
// never reached and so holds the part until its worker is ended.
uint64_t text_bytes(const PartHeader &header) {
  const uint64_t most = uint64_t(-1) / 4;
  return std::min(header.text_bytes, most) +
         std::min(header.complaint_bytes, most) +
         std::min(header.repeats_bytes, most);
}

} // namespace

size_t PartInPieces::missing() const {
  if (bytes_.size() < sizeof(PartHeader))
    return sizeof(PartHeader) - bytes_.size();
  const uint64_t whole = sizeof(PartHeader) + text_bytes(header_of(bytes_));
  const uint64_t left = whole - bytes_.size();
  return left > SIZE_MAX ? SIZE_MAX : size_t(left);
}

void PartInPieces::add(const char *bytes, size_t count) {
  bytes_.append(bytes, count);
}

ProgramPart PartInPieces::take() {
  const PartHeader header = header_of(bytes_);
  ProgramPart part;
  part.totals = header.totals;
  part.sort_figure = header.sort_figure;
  part.reason = ErrorReason(header.reason);
  part.left_out = header.left_out != 0;
  size_t at = sizeof header;
  for (auto [text, bytes] : {std::pair{&part.text, header.text_bytes},
                             std::pair{&part.complaint, header.complaint_bytes},
                             std::pair{&part.repeats, header.repeats_bytes}}) {
    text->assign(bytes_, at, size_t(bytes));
    at += size_t(bytes);
  }
  bytes_ = std::string(); // a large part's room goes with it
  return part;
}

size_t part_header_bytes() { return sizeof(PartHeader); }
