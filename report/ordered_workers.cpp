#include "report/ordered_workers.h"
#include "report/whole_transfers.h"

#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

struct PartHeader {
  Totals totals;
  uint64_t sort_figure;
  uint64_t text_bytes;
  uint64_t complaint_bytes;
  uint64_t repeats_bytes;
};

bool send_part(int fd, const ProgramPart &part) {
  const PartHeader header{part.totals, part.sort_figure, part.text.size(),
                          part.complaint.size(), part.repeats.size()};
  return write_all(fd, &header, sizeof header) &&
         write_all(fd, part.text.data(), part.text.size()) &&
         write_all(fd, part.complaint.data(), part.complaint.size()) &&
         write_all(fd, part.repeats.data(), part.repeats.size());
}

bool receive_part(int fd, ProgramPart &part) {
  PartHeader header{};
  if (!read_all(fd, &header, sizeof header))
    return false;
  part.totals = header.totals;
  part.sort_figure = header.sort_figure;
  part.text.resize(header.text_bytes);
  part.complaint.resize(header.complaint_bytes);
  part.repeats.resize(header.repeats_bytes);
  return read_all(fd, part.text.data(), part.text.size()) &&
         read_all(fd, part.complaint.data(), part.complaint.size()) &&
         read_all(fd, part.repeats.data(), part.repeats.size());
}

// Worker w of n makes the parts w, w + n, w + 2n... from the first it was
// started at, and sends each back through its pipe.
struct Worker {
  pid_t pid = -1;
  int from = -1;             // the read end of its pipe
  bool here = false;         // its parts are made in this process instead
  size_t died_at = SIZE_MAX; // the part its last predecessor died on
};

[[noreturn]] void work(size_t first, size_t step, size_t count, int to,
                       const PartMaker &make) {
  for (size_t i = first; i < count; i += step)
    if (!send_part(to, make(i)))
      break; // the parent stopped taking parts
  ::_exit(0);
}

// The workers' process ids, where a signal handler can reach them.
constexpr size_t most_workers = 1024;
volatile sig_atomic_t worker_pids[most_workers];

class Workers {
public:
  Workers(size_t count, unsigned n, const PartMaker &make)
      : count_(count), workers_(n), make_(make) {}
  ~Workers() {
    for (Worker &worker : workers_)
      stop(worker);
  }

  // False when a worker could not be started at all.
  bool start_all() {
    for (size_t w = 0; w < workers_.size(); ++w)
      if (!start(workers_[w], w))
        return false;
    return true;
  }

  // The part of index i, from the worker that makes it. A worker that
  // ends without sending it (killed, out of memory) is followed by a fresh
  // one that starts with that part; should the part end that one too, it
  // is `lost`, and the next worker starts after it.
  ProgramPart part(size_t i, const PartMaker &lost) {
    Worker &worker = workers_[i % workers_.size()];
    for (;;) {
      ProgramPart part;
      if (worker.here)
        return make_(i);
      if (receive_part(worker.from, part))
        return part;
      stop(worker);
      const bool again = worker.died_at == i;
      worker.died_at = i;
      if (again) {
        restart(worker, i + workers_.size());
        return lost(i);
      }
      restart(worker, i);
    }
  }

private:
  bool start(Worker &worker, size_t first) {
    int ends[2];
    if (::pipe(ends) != 0)
      return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ends[0]);
      for (const Worker &other : workers_)
        if (other.from >= 0)
          ::close(other.from);
      // Ctrl-C ends a worker at once; the parent clears up after them.
      ::signal(SIGINT, SIG_DFL);
      work(first, workers_.size(), count_, ends[1], make_);
    }
    ::close(ends[1]);
    if (pid < 0) {
      ::close(ends[0]);
      return false;
    }
    worker.pid = pid;
    worker.from = ends[0];
    worker_pids[&worker - workers_.data()] = pid;
    return true;
  }

  // Where no fresh worker can be started, the rest of its parts are made
  // here.
  void restart(Worker &worker, size_t first) {
    if (first < count_ && !start(worker, first))
      worker.here = true;
  }

  // A worker still sending finds its pipe closed and ends; one that hangs
  // on is ended.
  void stop(Worker &worker) {
    if (worker.from >= 0)
      ::close(worker.from);
    worker.from = -1;
    if (worker.pid <= 0)
      return;
    worker_pids[&worker - workers_.data()] = 0;
    ::kill(worker.pid, SIGKILL);
    while (::waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    worker.pid = -1;
  }

  size_t count_;
  std::vector<Worker> workers_;
  const PartMaker &make_;
};

} // namespace

void end_workers_at_once() {
  for (size_t w = 0; w < most_workers; ++w)
    if (worker_pids[w] > 0)
      ::kill(pid_t(worker_pids[w]), SIGKILL);
}

void make_parts_in_order(size_t count, unsigned n, const PartMaker &make,
                         const PartMaker &lost, const PartTaker &take) {
  n = unsigned(std::min<size_t>(n, most_workers));
  Workers workers(count, n, make);
  // Should fewer than n start, the work is done here instead.
  if (n < 2 || count < 2 || !workers.start_all()) {
    for (size_t i = 0; i < count; ++i)
      if (!take(make(i)))
        return;
    return;
  }
  for (size_t i = 0; i < count; ++i)
    if (!take(workers.part(i, lost)))
      break;
}

unsigned available_cores() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    return unsigned(CPU_COUNT(&set));
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? unsigned(online) : 1;
}
