// A host file held in memory: the files a web page was given, the files a
// test lays out. It reads as a host file does, fewer bytes than asked only
// at its end, and seeks anywhere.
#pragma once

#include <string.h>

#include <memory>
#include <vector>

#include "platform/emulated_pc/host_io.h"

class BytesFile final : public HostFile {
public:
  BytesFile(std::shared_ptr<const std::vector<uint8_t>> bytes,
            LocalTime modified, bool owner_writable)
      : bytes_(std::move(bytes)), modified_(modified),
        owner_writable_(owner_writable) {}

  long read(uint8_t *dest, size_t bytes) override {
    const std::vector<uint8_t> &data = *bytes_;
    const size_t left = position_ < data.size() ? data.size() - position_ : 0;
    const size_t count = bytes < left ? bytes : left;
    if (count)
      memcpy(dest, data.data() + position_, count);
    position_ += count;
    return long(count);
  }
  bool seek(uint64_t offset) override {
    position_ = offset;
    return true;
  }
  uint64_t opened_size() const override { return bytes_->size(); }
  LocalTime modified() const override { return modified_; }
  bool owner_writable() const override { return owner_writable_; }

private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  LocalTime modified_;
  bool owner_writable_;
  uint64_t position_ = 0;
};
