// Workers on a POSIX host: the report's own binary, started again with
// --worker, given programs through one pipe and sending parts through
// another. It starts with nothing of the report's memory, so a worker's
// size does not depend on how many programs were found.
#include "report/worker_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/host/interrupted_calls.h"
#include "platform/host/whole_transfers.h"
#include "report/worker_serving.h"

extern char **environ;

namespace {

// The workers' process ids, where a signal handler can reach them.
constexpr size_t most_workers = 1024;
volatile sig_atomic_t worker_pids[most_workers];

// A descriptor above the standard ones and the worker's own two, closed on
// exec; -1 on failure.
int high_descriptor(int fd) {
  const int high = fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  if (fd >= 0)
    ::close(fd);
  return high;
}

// The path of this binary, as the system names it: a tool that runs the
// report under its own control (a profiler) names its own binary there.
const std::string &own_binary() {
  static const std::string path = [] {
    std::string target(4096, '\0');
    const ssize_t got =
        ::readlink("/proc/self/exe", target.data(), target.size());
    target.resize(got > 0 && size_t(got) < target.size() ? size_t(got) : 0);
    return target;
  }();
  return path;
}

// Waits a while for the worker's first byte, which says it is ready.
bool ready(int fd) {
  constexpr int wait_ms = 10000;
  struct pollfd wait {
    fd, POLLIN, 0
  };
  const int got = uninterrupted([&] { return ::poll(&wait, 1, wait_ms); });
  char byte = 0;
  return got > 0 && read_all(fd, &byte, 1) && byte == worker_ready;
}

bool high_pipe(int ends[2]) {
  int made[2];
  if (::pipe2(made, O_CLOEXEC) != 0)
    return false;
  ends[0] = high_descriptor(made[0]);
  ends[1] = high_descriptor(made[1]);
  if (ends[0] >= 0 && ends[1] >= 0)
    return true;
  for (int i = 0; i < 2; ++i)
    if (ends[i] >= 0)
      ::close(ends[i]);
  return false;
}

class PosixWorker final : public WorkerProcess {
public:
  ~PosixWorker() override { end(); }

  bool start(const std::vector<std::string> &options) {
    int requests[2], parts[2];
    if (!high_pipe(requests))
      return false;
    if (!high_pipe(parts)) {
      ::close(requests[0]);
      ::close(requests[1]);
      return false;
    }
    const bool started = spawn(options, requests[0], parts[1]);
    ::close(requests[0]);
    ::close(parts[1]);
    to_ = requests[1];
    from_ = parts[0];
    // Its parts are read as they come, never waited for in a read.
    if (!started || !ready(from_) ||
        ::fcntl(from_, F_SETFL, ::fcntl(from_, F_GETFL) | O_NONBLOCK) != 0) {
      end();
      return false;
    }
    return true;
  }

  // The length and the path in one write, which wakes the worker once.
  bool give(const std::string &path) override {
    const uint64_t bytes = path.size();
    std::string request(sizeof bytes, '\0');
    memcpy(request.data(), &bytes, sizeof bytes);
    request += path;
    return to_ >= 0 && write_all(to_, request.data(), request.size());
  }

  PartRead read_part(ProgramPart &part) override {
    if (from_ < 0)
      return PartRead::ended;
    return read_in_pieces(coming_, part, [&](char *block, size_t want) {
      const ssize_t got =
          uninterrupted([&] { return ::read(from_, block, want); });
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return 0L;
      return got > 0 ? long(got) : -1L;
    });
  }

  // The worker is killed before its pipes close: one that saw its
  // programs end would run its own exit (a sanitizer's leak check among
  // it) and could be killed in the middle of it, saying so on the
  // report's standard error.
  void end() override {
    if (pid_ > 0)
      ::kill(pid_, SIGKILL);
    for (int *fd : {&to_, &from_}) {
      if (*fd >= 0)
        ::close(*fd);
      *fd = -1;
    }
    if (pid_ <= 0)
      return;
    if (slot_ < most_workers)
      worker_pids[slot_] = 0;
    uninterrupted([&] { return ::waitpid(pid_, nullptr, 0); });
    pid_ = -1;
  }

  intptr_t handle() const override { return from_; }

private:
  bool spawn(const std::vector<std::string> &options, int requests, int parts) {
    if (own_binary().empty())
      return false;
    std::vector<std::string> words = {"kvnx-report", worker_word,
                                      worker_stamp()};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char *> argv;
    for (std::string &word : words)
      argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The worker reads and writes nothing of the user's: its own
    // standard input and output are empty.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                     O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                     O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, requests, worker_requests_fd);
    posix_spawn_file_actions_adddup2(&actions, parts, worker_parts_fd);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, own_binary().c_str(), &actions,
                                    nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
      return false;
    pid_ = pid;
    for (size_t slot = 0; slot < most_workers; ++slot)
      if (worker_pids[slot] == 0) {
        worker_pids[slot] = pid;
        slot_ = slot;
        break;
      }
    return true;
  }

  pid_t pid_ = -1;
  size_t slot_ = most_workers;
  int to_ = -1;         // the programs it is given
  int from_ = -1;       // the parts it sends
  PartInPieces coming_; // what has come of its next part
};

} // namespace

std::unique_ptr<WorkerProcess>
start_worker(const std::vector<std::string> &options) {
  auto worker = std::make_unique<PosixWorker>();
  if (!worker->start(options))
    return nullptr;
  return worker;
}

std::vector<size_t> wait_for_workers(const std::vector<WorkerProcess *> &busy,
                                     int ms) {
  std::vector<struct pollfd> fds;
  for (const WorkerProcess *worker : busy)
    fds.push_back({int(worker->handle()), POLLIN, 0});
  std::vector<size_t> ready;
  const int got =
      uninterrupted([&] { return ::poll(fds.data(), fds.size(), ms); });
  for (size_t i = 0; got > 0 && i < fds.size(); ++i)
    if (fds[i].revents != 0)
      ready.push_back(i);
  return ready;
}

void end_workers_at_once() {
  for (size_t w = 0; w < most_workers; ++w)
    if (worker_pids[w] > 0)
      ::kill(pid_t(worker_pids[w]), SIGKILL);
}

unsigned available_cores() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    return unsigned(CPU_COUNT(&set));
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? unsigned(online) : 1;
}
