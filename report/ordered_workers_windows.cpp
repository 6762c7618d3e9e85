// The workers of ordered_workers.h on Windows, where no process can be
// forked: each is kvnx-report.exe started again as a worker, fed the list
// of programs through a pipe on its standard input, sending its parts
// through another on its standard output. The workers are in a job object
// that ends them when the report ends, however it ends.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/host/windows_paths.h"
#include "report/ordered_workers.h"

namespace {

// The fixed-size head of a part in the pipe; its three lengths say how many bytes of each string
// follow. It travels as raw memory, which works because the worker is this same executable.
struct PartHeader {
  Totals totals;
  uint64_t sort_figure;
  uint64_t text_bytes;
  uint64_t complaint_bytes;
  uint64_t repeats_bytes;
};

// WriteFile may take fewer bytes than asked, so it loops until all are written, in pieces of at
// most 1 MiB: 2.5 MiB goes as 1, 1 and 0.5.
bool write_handle(HANDLE to, const void *data, size_t bytes) {
  const char *at = static_cast<const char *>(data);
  while (bytes > 0) {
    DWORD wrote = 0;
    const DWORD ask = DWORD(std::min<size_t>(bytes, 1u << 20));
    if (!WriteFile(to, at, ask, &wrote, nullptr) || wrote == 0)
      return false;
    at += wrote;
    bytes -= wrote;
  }
  return true;
}

// Returns true only once all the bytes have come. A worker that ends closes its end of the pipe,
// which makes ReadFile fail here.
bool read_handle(HANDLE from, void *data, size_t bytes) {
  char *at = static_cast<char *>(data);
  while (bytes > 0) {
    DWORD got = 0;
    const DWORD ask = DWORD(std::min<size_t>(bytes, 1u << 20));
    if (!ReadFile(from, at, ask, &got, nullptr) || got == 0)
      return false;
    at += got;
    bytes -= got;
  }
  return true;
}

// The order of the strings must match receive_part, since nothing in the pipe marks where one
// begins.
bool send_part(HANDLE to, const ProgramPart &part) {
  const PartHeader header{part.totals, part.sort_figure, part.text.size(),
                          part.complaint.size(), part.repeats.size()};
  return write_handle(to, &header, sizeof header) &&
         write_handle(to, part.text.data(), part.text.size()) &&
         write_handle(to, part.complaint.data(), part.complaint.size()) &&
         write_handle(to, part.repeats.data(), part.repeats.size());
}

// On false the part may be half filled, so the caller must drop it.
bool receive_part(HANDLE from, ProgramPart &part) {
  PartHeader header{};
  if (!read_handle(from, &header, sizeof header))
    return false;
  part.totals = header.totals;
  part.sort_figure = header.sort_figure;
  part.text.resize(header.text_bytes);
  part.complaint.resize(header.complaint_bytes);
  part.repeats.resize(header.repeats_bytes);
  return read_handle(from, part.text.data(), part.text.size()) &&
         read_handle(from, part.complaint.data(), part.complaint.size()) &&
         read_handle(from, part.repeats.data(), part.repeats.size());
}

// One argument as CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring &arg) {
  // An empty argument needs the quotes too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    return arg;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Backslashes are special only before a quote: one backslash and a quote become three
    // backslashes and a quote.
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  // Doubled, so that a trailing backslash does not escape the closing quote.
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

// Set by start_workers_as and read at each start, restarts included, so they must be set before
// the first worker is started.
std::vector<std::string> worker_args;
std::string worker_list;
HANDLE job = nullptr; // read by the Ctrl-C handler's thread

// Made when the first worker starts. The handle is not inheritable and stays open until this
// process ends; closing the last handle is what kills the workers.
HANDLE the_job() {
  if (!job) {
    job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job)
      SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                              sizeof limits);
  }
  return job;
}

struct Worker {
  HANDLE process = nullptr;
  HANDLE from = nullptr;     // the read end of its standard output
  bool here = false;         // its parts are made in this process instead
  size_t died_at = SIZE_MAX; // the part its last predecessor died on
};

// A pipe whose `child_end` the next worker inherits, and nothing else of
// this process: the other workers' pipes are never inheritable.
bool make_pipe(HANDLE &read_end, HANDLE &write_end) {
  // Both ends start out inheritable; start() takes that off the end it keeps.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreatePipe(&read_end, &write_end, &inherit, 1 << 16);
}

// Shares the parts out by a fixed stride: of 3 workers, worker 1 makes parts 1, 4, 7 and so on.
// The parts carry no index, so part() must be called for 0, 1, 2 and on without a gap.
class Workers {
public:
  Workers(size_t count, unsigned n, const PartMaker &make)
      : count_(count), workers_(n), make_(make) {}
  ~Workers() {
    for (Worker &worker : workers_)
      stop(worker);
  }

  bool start_all() {
    for (size_t w = 0; w < workers_.size(); ++w)
      if (!start(workers_[w], w))
        return false;
    return true;
  }

  ProgramPart part(size_t i, const PartMaker &lost) {
    Worker &worker = workers_[i % workers_.size()];
    for (;;) {
      ProgramPart part;
      if (worker.here)
        return make_(i);
      if (receive_part(worker.from, part))
        return part;
      stop(worker);
      // The first death on a part restarts the worker at that same part; a second one gives it up.
      // With 3 workers and part 4, the first restart begins at 4, the second at 7, and `lost`
      // makes part 4.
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
  std::wstring command_line(size_t first) const {
    wchar_t self[32768];
    const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
    std::wstring line = quoted(std::wstring(self, length)) + L" --worker " +
                        std::to_wstring(first) + L" " +
                        std::to_wstring(workers_.size());
    for (const std::string &arg : worker_args)
      line += L" " + quoted(wide_of(arg));
    return line;
  }

  bool start(Worker &worker, size_t first) {
    HANDLE in_read, in_write, out_read, out_write;
    if (!make_pipe(in_read, in_write))
      return false;
    if (!make_pipe(out_read, out_write)) {
      CloseHandle(in_read);
      CloseHandle(in_write);
      return false;
    }
    // If the worker inherited the write end of its own input, that pipe would not end when the
    // report closes its copy.
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    HANDLE error = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE),
                    GetCurrentProcess(), &error, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in_read;
    start.hStdOutput = out_write;
    start.hStdError = error;
    PROCESS_INFORMATION process{};
    std::wstring line = command_line(first);
    // Started suspended, so that it is in the job before it runs any code.
    const bool made =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED, nullptr, nullptr, &start, &process);
    // The report must not keep the worker's ends: with out_write still open here, reading from a
    // dead worker would wait for ever instead of failing.
    CloseHandle(in_read);
    CloseHandle(out_write);
    if (error)
      CloseHandle(error);
    if (!made) {
      CloseHandle(in_write);
      CloseHandle(out_read);
      return false;
    }
    if (HANDLE group = the_job())
      AssignProcessToJobObject(group, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    worker.process = process.hProcess;
    worker.from = out_read;
    // The worker reads the whole list before it sends a part.
    write_handle(in_write, worker_list.data(), worker_list.size());
    // Closing the pipe marks the end of the list for the worker.
    CloseHandle(in_write);
    return true;
  }

  // Past the last part there is nothing left to make, so no worker is started. Where a start
  // fails, part() makes this worker's remaining parts in this process.
  void restart(Worker &worker, size_t first) {
    if (first < count_ && !start(worker, first))
      worker.here = true;
  }

  // Clears both handles, so a second call, as from the destructor, does nothing.
  void stop(Worker &worker) {
    if (worker.from)
      CloseHandle(worker.from);
    worker.from = nullptr;
    if (!worker.process)
      return;
    TerminateProcess(worker.process, 1);
    WaitForSingleObject(worker.process, INFINITE);
    CloseHandle(worker.process);
    worker.process = nullptr;
  }

  size_t count_;
  std::vector<Worker> workers_;
  const PartMaker &make_;
};

} // namespace

void start_workers_as(std::vector<std::string> args, std::string list) {
  worker_args = std::move(args);
  worker_list = std::move(list);
}

// Makes every step-th part from `first`, the two numbers that command_line passes on. A step of 0
// makes none, rather than the same part for ever.
int work_as_worker(size_t first, size_t step, size_t count,
                   const PartMaker &make) {
  HANDLE to = GetStdHandle(STD_OUTPUT_HANDLE);
  for (size_t i = first; step > 0 && i < count; i += step)
    if (!send_part(to, make(i)))
      break; // the report stopped taking parts
  return 0;
}

// Ends the workers through their job; before the first start there is no job and nothing to do.
void end_workers_at_once() {
  if (job)
    TerminateJobObject(job, 1);
}

void make_parts_in_order(size_t count, unsigned n, const PartMaker &make,
                         const PartMaker &lost, const PartTaker &take) {
  Workers workers(count, n, make);
  // The tests on n and count come first, so that no process is started for a single worker or
  // part, and part() never divides by zero workers.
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
  DWORD_PTR process = 0, system = 0;
  // Counts the processors this process may run on: a mask of 0xF0 gives 4. If the mask is zero or
  // cannot be had, the machine's count serves, and at least 1 is returned.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) &&
      process != 0)
    return unsigned(__builtin_popcountll(uint64_t(process)));
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? unsigned(info.dwNumberOfProcessors)
                                       : 1;
}
