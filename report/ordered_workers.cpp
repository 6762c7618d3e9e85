#include "report/ordered_workers.h"
#include "report/whole_transfers.h"

#include <errno.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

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

struct Worker {
  pid_t pid = -1;
  int from = -1; // the read end of its pipe
  bool alive = true;
};

[[noreturn]] void work(size_t first, size_t step, size_t count, int to,
                       const PartMaker &make) {
  for (size_t i = first; i < count; i += step)
    if (!send_part(to, make(i)))
      break; // the parent stopped taking parts
  ::_exit(0);
}

std::vector<Worker> start_workers(size_t count, unsigned n,
                                  const PartMaker &make) {
  std::vector<Worker> workers;
  for (unsigned w = 0; w < n; ++w) {
    int ends[2];
    if (::pipe(ends) != 0)
      break;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ends[0]);
      for (const Worker &other : workers)
        ::close(other.from);
      work(w, n, count, ends[1], make);
    }
    ::close(ends[1]);
    if (pid < 0) {
      ::close(ends[0]);
      break;
    }
    workers.push_back(Worker{pid, ends[0], true});
  }
  return workers;
}

void stop_workers(std::vector<Worker> &workers) {
  // A worker still sending finds its pipe closed and ends.
  for (Worker &worker : workers)
    ::close(worker.from);
  for (Worker &worker : workers)
    while (::waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

void make_parts_in_order(size_t count, unsigned n, const PartMaker &make,
                         const PartMaker &lost, const PartTaker &take) {
  std::vector<Worker> workers = n > 1 && count > 1
                                    ? start_workers(count, n, make)
                                    : std::vector<Worker>{};
  // Worker w makes the parts w, w + n, w + 2n...: should fewer than n have
  // started, the work is done here instead.
  if (workers.size() != n || n < 2) {
    stop_workers(workers);
    for (size_t i = 0; i < count; ++i)
      if (!take(make(i)))
        return;
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    Worker &worker = workers[i % n];
    ProgramPart part;
    if (!worker.alive || !receive_part(worker.from, part)) {
      worker.alive = false;
      part = lost(i);
    }
    if (!take(part))
      break;
  }
  stop_workers(workers);
}

unsigned available_cores() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    return unsigned(CPU_COUNT(&set));
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? unsigned(online) : 1;
}
