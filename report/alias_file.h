// The program's file as DOS reads it under its alias (program_files.h).
#pragma once

#include <stdint.h>

#include <memory>

#include "report/program_files.h"

// The program read first from the bytes the report read of its start
// (ProgramFiles::program_start), then from the file in blocks: the program
// reads its header, its start-up code and its table in many small pieces,
// each of which would otherwise be a seek and a read of the host. A read
// that comes short has found the file's end, where no later read looks
// again; a start read whole holds the end already.
class AliasFile final : public HostFile {
public:
  // `start` may be null: all is read from the file.
  AliasFile(std::shared_ptr<const OpenedProgram> file,
            std::shared_ptr<const FileBytes> start);

  long read(uint8_t *dest, size_t bytes) override;
  bool seek(uint64_t offset) override {
    offset_ = offset;
    return true;
  }
  uint64_t opened_size() const override { return file_->opened_size(); }
  LocalTime modified() const override { return file_->modified_time(); }
  bool owner_writable() const override { return file_->owner_writable(); }

private:
  // Bytes from the start read or the block at the offset; 0 where it
  // holds none there.
  size_t copy_held(uint8_t *dest, size_t bytes);
  // Reads at the offset: straight to `dest` when as large as a block,
  // else a block. False on an error.
  bool read_more(uint8_t *dest, size_t bytes, size_t &done);

  static constexpr size_t block_size = 16384;

  std::shared_ptr<const OpenedProgram> file_;
  std::shared_ptr<const FileBytes> start_;
  uint64_t offset_ = 0;
  uint64_t end_ = UINT64_MAX;        // where a short read found the file's end
  std::unique_ptr<uint8_t[]> block_; // made at its first read
  uint64_t block_start_ = 0;
  size_t block_bytes_ = 0;
};
