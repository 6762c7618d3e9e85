// The trace of a run: one line per DOS service, BIOS service, port access
// and busy wait, in the order made. Numbers are upper-case hexadecimal
// without suffix; a path stands as quoted_path.h writes it.
#pragma once

#include <stdint.h>

#include <string>

#include "platform/emulated_pc/host_io.h"

std::string hex8(uint8_t value);
std::string hex16(uint16_t value);
std::string hex32(uint32_t value);

class Trace {
public:
  explicit Trace(ByteSink *sink) : sink_(sink) {}
  // False when nothing takes the trace: then no line is made at all, not
  // the one made once per symbol nor those of each port and file access.
  bool on() const { return sink_ != nullptr; }
  void line(const std::string &text);

private:
  ByteSink *sink_;
};
