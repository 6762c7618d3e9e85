// The watchers of a checked run. WatchedFiles stands between the emulated
// DOS and the host's files and notes every file opened; CheckingPc stands
// between the program and the emulated PC and checks each access to memory
// and each DOS read against what the program owns: its own buffers, the
// blocks DOS gave it, the process data and the text video memory.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/emulated_pc/emulated_pc.h"
#include "tests/support/forwarding_pc.h"

// What a terminal would take as control characters in a screen output:
// every C0 or C1 control, DEL, and malformed UTF-8, but not the escape
// sequences the screen itself sends (ESC [ parameters, a final letter) nor
// line feeds. Empty when there is none.
std::string stray_terminal_controls(const std::string &output);

class WatchedFiles final : public HostFiles {
public:
  // A file opened outside `allowed_dir` ("" allows any) is a fault.
  WatchedFiles(HostFiles &inner, std::string allowed_dir,
               std::vector<std::string> &opened,
               std::vector<std::string> &faults)
      : inner_(inner), allowed_dir_(std::move(allowed_dir)), opened_(opened),
        faults_(faults) {}

  HostFileKind kind(const std::string &path) override;
  bool list(const std::string &dir, std::vector<std::string> &names) override;
  std::unique_ptr<HostFile> open_read(const std::string &path) override;
  std::optional<std::string> real_path(const std::string &path) override;

private:
  HostFiles &inner_;
  std::string allowed_dir_;
  std::vector<std::string> &opened_;
  std::vector<std::string> &faults_;
};

// A stretch of the 1 MiB address space, as linear addresses [start, end).
struct LinearSpan {
  uint32_t start;
  uint32_t end;
};

class CheckingPc final : public ForwardingPc {
public:
  CheckingPc(Pc &inner, std::vector<std::string> &faults)
      : ForwardingPc(inner), faults_(faults) {}

  bool dos_alloc(uint16_t paragraphs, uint16_t &segment) override;
  bool dos_read(uint16_t handle, uint16_t count, uint8_t *dest,
                uint16_t &delivered) override;
  bool dos_read_far(uint16_t handle, uint16_t count, FarPtr dest,
                    uint16_t &delivered) override;

  uint8_t peek(FarPtr at) override;
  void poke(FarPtr at, uint8_t value) override;
  void copy_from(FarPtr src, uint8_t *dest, uint16_t bytes) override;
  void copy_to(FarPtr dest, const uint8_t *src, uint16_t bytes) override;

  const std::vector<LinearSpan> &blocks() const { return blocks_; }

private:
  enum class Use { read, write, dos_read };
  void check_span(FarPtr at, uint32_t bytes, Use use);
  bool inside_owned(const LinearSpan &span, Use use) const;
  void fault(const std::string &text);

  std::vector<std::string> &faults_;
  std::vector<LinearSpan> blocks_;
};
