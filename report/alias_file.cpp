#include "report/alias_file.h"

#include <string.h>

#include <algorithm>

#include "formats/program_kind.h"

AliasFile::AliasFile(std::shared_ptr<const OpenedProgram> file,
                     std::shared_ptr<const FileBytes> start)
    : file_(std::move(file)), start_(std::move(start)) {
  // A start shorter than the most that is read of it is the whole file.
  if (start_ && start_->size < kind_bytes_limit)
    end_ = start_->size;
}

namespace {

// The held bytes go to DOS in pieces of at most 2 KB, which the C library
// copies with vector moves: a larger copy it makes with one string move,
// which takes the same time but which callgrind counts as an instruction
// for every byte, so that the benchmarks' counts would show a program's
// table as costing more to read than it does.
void copy_in_pieces(uint8_t *dest, const uint8_t *from, size_t bytes) {
  constexpr size_t piece = 2048;
  for (size_t at = 0; at < bytes; at += piece)
    memcpy(dest + at, from + at, std::min(piece, bytes - at));
}

} // namespace

size_t AliasFile::copy_held(uint8_t *dest, size_t bytes) {
  const uint8_t *from = nullptr;
  size_t held = 0;
  if (start_ && offset_ < start_->size) {
    from = start_->data.get() + offset_;
    held = start_->size - size_t(offset_);
  } else if (offset_ >= block_start_ && offset_ < block_start_ + block_bytes_) {
    from = block_.get() + (offset_ - block_start_);
    held = size_t(block_start_ + block_bytes_ - offset_);
  }
  const size_t part = std::min(bytes, held);
  copy_in_pieces(dest, from, part);
  offset_ += part;
  return part;
}

bool AliasFile::read_more(uint8_t *dest, size_t bytes, size_t &done) {
  // A read as large as a block needs none, nor one of a file whose start
  // is not held: those are the reads that make the start, each straight
  // into its place.
  const bool direct = bytes >= block_size || !start_;
  if (!direct && !block_)
    block_.reset(new uint8_t[block_size]);
  const size_t asked = direct ? bytes : block_size;
  const long got = file_->read_at(offset_, direct ? dest : block_.get(), asked);
  if (got < 0)
    return false;
  if (size_t(got) < asked)
    end_ = offset_ + uint64_t(got);
  if (direct) {
    done += size_t(got);
    offset_ += size_t(got);
  } else {
    block_start_ = offset_;
    block_bytes_ = size_t(got);
  }
  return true;
}

long AliasFile::read(uint8_t *dest, size_t bytes) {
  size_t done = 0;
  while (done < bytes) {
    if (const size_t part = copy_held(dest + done, bytes - done)) {
      done += part;
      continue;
    }
    if (offset_ >= end_)
      break;
    if (!read_more(dest + done, bytes - done, done))
      return -1;
  }
  return long(done);
}

namespace {

// The most room kept from one program for the next: a worker that met one
// large file does not hold its room for the rest of its programs.
constexpr size_t most_room_kept = 1 << 20;

} // namespace

void ProgramFiles::keep_start() {
  start_read_ = false;
  if (start_ && start_->room <= most_room_kept)
    spare_start_ = std::move(start_);
  start_.reset();
}

const FileBytes *ProgramFiles::program_start() {
  if (!start_read_ && place_.file) {
    start_read_ = true;
    // The room of the start read before is taken again where nothing
    // reads from it any more (a run lets go of its files as it ends): the
    // system need not hand out, and clear, new memory for each program.
    std::shared_ptr<FileBytes> start = std::move(spare_start_);
    if (!start || start.use_count() != 1)
      start = std::make_shared<FileBytes>();
    AliasFile reads(place_.file, nullptr);
    if (read_bytes_up_to(reads, kind_bytes_limit, *start))
      start_ = std::move(start);
  }
  return start_.get();
}
