// A PC whose DOS refuses one chosen call: the n-th memory request, seek,
// read, file date request or close of the run. The emulated PC never fails
// the file calls over in-memory files, and refuses memory only once it is
// used up, so this is how a test meets one chosen refusal.
// Every other service goes through to the emulated PC unchanged.
#pragma once

#include <stdint.h>

#include <cstdio>
#include <string>

#include "platform/emulated_pc/emulated_pc.h"
#include "tests/support/forwarding_pc.h"

enum class DosCall { alloc, seek, read, filetime, close };

class FailingPc final : public ForwardingPc {
public:
  // Call `nth` (from 1) of the kind `failing` fails; reads count both
  // kinds, into the program's data and into a memory block.
  FailingPc(EmulatedPc &inner, DosCall failing, int nth)
      : ForwardingPc(inner), failing_(failing), left_(nth) {}

  // The refused call as "alloc 0003", "seek 00000580", "read 0008",
  // "filetime" or "close 0006"; empty while none was refused.
  const std::string &refused() const { return refused_; }

  bool dos_alloc(uint16_t paragraphs, uint16_t &segment) override {
    if (refuse(DosCall::alloc, "alloc", paragraphs, 4))
      return false;
    return inner_.dos_alloc(paragraphs, segment);
  }
  bool dos_close(uint16_t handle) override {
    if (refuse(DosCall::close, "close", handle, 4))
      return false;
    return inner_.dos_close(handle);
  }
  bool dos_read(uint16_t handle, uint16_t count, uint8_t *dest,
                uint16_t &delivered) override {
    if (refuse(DosCall::read, "read", count, 4))
      return false;
    return inner_.dos_read(handle, count, dest, delivered);
  }
  bool dos_read_far(uint16_t handle, uint16_t count, FarPtr dest,
                    uint16_t &delivered) override {
    if (refuse(DosCall::read, "read", count, 4))
      return false;
    return inner_.dos_read_far(handle, count, dest, delivered);
  }
  bool dos_seek(uint16_t handle, uint32_t offset) override {
    if (refuse(DosCall::seek, "seek", offset, 8))
      return false;
    return inner_.dos_seek(handle, offset);
  }
  bool dos_filetime(uint16_t handle, uint16_t &date, uint16_t &time) override {
    if (refuse(DosCall::filetime, "filetime", 0, 0))
      return false;
    return inner_.dos_filetime(handle, date, time);
  }

private:
  // True for the call to refuse, which is noted with its argument written
  // in `digits` hexadecimal digits (none: no argument).
  bool refuse(DosCall call, const char *name, uint32_t argument, int digits) {
    if (call != failing_ || left_ == 0 || --left_ != 0)
      return false;
    char text[32];
    if (digits == 0)
      std::snprintf(text, sizeof text, "%s", name);
    else
      std::snprintf(text, sizeof text, "%s %0*X", name, digits,
                    unsigned(argument));
    refused_ = text;
    return true;
  }

  DosCall failing_;
  int left_;
  std::string refused_;
};
