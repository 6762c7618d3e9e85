// Preloaded into kvnx-report by count_instructions.sh. The report kills a
// worker once it has closed the worker's pipes, and callgrind writes no
// counts for a process killed so; here that kill is passed over, and the
// worker, reading the end of its pipe, ends by itself a moment later.
#include <dlfcn.h>
#include <signal.h>

extern "C" int kill(pid_t pid, int sig) noexcept {
  if (sig == SIGKILL)
    return 0;
  using Kill = int (*)(pid_t, int);
  static const Kill next = reinterpret_cast<Kill>(dlsym(RTLD_NEXT, "kill"));
  return next(pid, sig);
}
