/*
 * Formats fixed-width hexadecimal numbers and passes finished trace lines to the sink.
 */
#include "platform/emulated_pc/trace.h"

namespace {

std::string hex(uint32_t value, int digits) {
  static const char digit[] = "0123456789ABCDEF";
  std::string text(digits, '0');
  // Fills from the right, so 2Ah in four digits gives 002A.
  for (int i = digits - 1; i >= 0; --i, value >>= 4)
    text[i] = digit[value & 0xF];
  return text;
}

} // namespace

std::string hex8(uint8_t value) { return hex(value, 2); }
std::string hex16(uint16_t value) { return hex(value, 4); }
std::string hex32(uint32_t value) { return hex(value, 8); }

void Trace::line(const std::string &text) {
  if (!sink_)
    return;
  // One write carries both text and newline.
  std::string with_end = text + "\n";
  sink_->write(with_end.data(), with_end.size());
}
