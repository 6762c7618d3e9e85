// A system call that a signal may interrupt before it has done anything
// (EINTR) is made again: each caller then sees only its real outcome.
#pragma once

#include <errno.h>

// The result of `call` made until it is not -1 with errno EINTR.
template <typename Call> auto uninterrupted(Call call) {
  decltype(call()) result;
  do
    result = call();
  while (result < 0 && errno == EINTR);
  return result;
}
