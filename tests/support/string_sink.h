// A byte sink that keeps what is written in a string, for tests that read
// the trace, the frames or a screen back.
#pragma once

#include <string>

#include "platform/emulated_pc/host_io.h"

class StringSink final : public ByteSink {
public:
  void write(const void *bytes, size_t count) override {
    text.append(static_cast<const char *>(bytes), count);
  }
  std::string text;
};
