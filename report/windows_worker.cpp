// Workers on Windows (worker_process.h): kvnx-report.exe started again
// with --worker, given programs through a pipe on its standard input and
// sending parts through another on its standard output. Every worker is in
// one job object, which ends them all when the report ends, however it
// ends. A pipe end is inheritable only while its own worker is started, so
// that no worker holds another's pipe open and a worker that dies is seen
// at once.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <algorithm>

#include "platform/host/whole_transfers.h"
#include "platform/host/windows_command_line.h"
#include "platform/host/windows_paths.h"
#include "report/worker_process.h"
#include "report/worker_serving.h"

namespace {

HANDLE job = nullptr; // read by the Ctrl-C handler's thread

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

std::wstring own_program() {
  std::wstring path(32768, L'\0');
  const DWORD length =
      GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
  path.resize(length);
  return path;
}

class WindowsWorker final : public WorkerProcess {
public:
  ~WindowsWorker() override { end(); }

  bool start(const std::vector<std::string> &options) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE in_read, in_write, out_read, out_write;
    if (!CreatePipe(&in_read, &in_write, &inherit, 1 << 16))
      return false;
    if (!CreatePipe(&out_read, &out_write, &inherit, 1 << 16)) {
      CloseHandle(in_read);
      CloseHandle(in_write);
      return false;
    }
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    const bool started = spawn(options, in_read, out_write);
    CloseHandle(in_read);
    CloseHandle(out_write);
    pipe_ = out_read;
    to_ = _open_osfhandle(intptr_t(in_write), _O_WRONLY | _O_BINARY);
    from_ = _open_osfhandle(intptr_t(out_read), _O_RDONLY | _O_BINARY);
    if (!started || to_ < 0 || from_ < 0 || !ready_byte()) {
      end();
      return false;
    }
    return true;
  }

  bool give(const std::string &path) override {
    const uint64_t bytes = path.size();
    return to_ >= 0 && write_all(to_, &bytes, sizeof bytes) &&
           write_all(to_, path.data(), path.size());
  }

  // An anonymous pipe has no reads that return at once: only what
  // PeekNamedPipe says has come is read, so that the read never waits.
  PartRead read_part(ProgramPart &part) override {
    if (from_ < 0)
      return PartRead::ended;
    return read_in_pieces(coming_, part, [&](char *block, size_t want) {
      DWORD waiting = 0;
      if (!PeekNamedPipe(pipe_, nullptr, 0, nullptr, &waiting, nullptr))
        return -1L;
      if (waiting == 0)
        return 0L;
      const int got =
          _read(from_, block, unsigned(std::min(want, size_t(waiting))));
      return got > 0 ? long(got) : -1L;
    });
  }

  // Ended before its pipes close, as on POSIX: it never runs its own exit.
  void end() override {
    if (process_)
      TerminateProcess(process_, 1);
    for (int *fd : {&to_, &from_}) {
      if (*fd >= 0)
        _close(*fd);
      *fd = -1;
    }
    pipe_ = nullptr;
    if (!process_)
      return;
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
    process_ = nullptr;
  }

  // The read end of its parts' pipe, which wait_for_workers looks into.
  intptr_t handle() const override { return intptr_t(pipe_); }

private:
  bool spawn(const std::vector<std::string> &options, HANDLE requests,
             HANDLE parts) {
    const std::wstring program = own_program();
    if (program.empty())
      return false;
    std::wstring line = quoted_argument(program) + L" " + wide_of(worker_word) +
                        L" " + quoted_argument(wide_of(worker_stamp()));
    for (const std::string &option : options)
      line += L" " + quoted_argument(wide_of(option));
    HANDLE error = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE),
                    GetCurrentProcess(), &error, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = requests;
    start.hStdOutput = parts;
    start.hStdError = error;
    PROCESS_INFORMATION process{};
    const bool made =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED, nullptr, nullptr, &start, &process);
    if (error)
      CloseHandle(error);
    if (!made)
      return false;
    if (HANDLE group = the_job())
      AssignProcessToJobObject(group, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    return true;
  }

  // Waits a while for the worker's first byte, which says it is ready.
  bool ready_byte() {
    constexpr ULONGLONG wait_ms = 10000;
    const ULONGLONG until = GetTickCount64() + wait_ms;
    DWORD waiting = 0;
    while (PeekNamedPipe(pipe_, nullptr, 0, nullptr, &waiting, nullptr) &&
           waiting == 0 && GetTickCount64() < until)
      Sleep(1);
    char byte = 0;
    return waiting > 0 && read_all(from_, &byte, 1) && byte == worker_ready;
  }

  HANDLE process_ = nullptr;
  HANDLE pipe_ = nullptr;
  int to_ = -1;         // the programs it is given
  int from_ = -1;       // the parts it sends
  PartInPieces coming_; // what has come of its next part
};

// Whether a part can be read from the pipe now, or its worker has ended.
bool ready(HANDLE pipe) {
  DWORD waiting = 0;
  return !PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) ||
         waiting > 0;
}

} // namespace

std::unique_ptr<WorkerProcess>
start_worker(const std::vector<std::string> &options) {
  // The millisecond waits of wait_for_workers, not the system's 15.6.
  static const bool fine_timer = timeBeginPeriod(1) == TIMERR_NOERROR;
  (void)fine_timer;
  auto worker = std::make_unique<WindowsWorker>();
  if (!worker->start(options))
    return nullptr;
  return worker;
}

// A pipe is no object to wait on: the pipes are looked into every
// millisecond until one is ready or the time has run out.
std::vector<size_t> wait_for_workers(const std::vector<WorkerProcess *> &busy,
                                     int ms) {
  const ULONGLONG until = GetTickCount64() + ULONGLONG(ms < 0 ? 0 : ms);
  for (;;) {
    std::vector<size_t> found;
    for (size_t i = 0; i < busy.size(); ++i)
      if (ready(HANDLE(busy[i]->handle())))
        found.push_back(i);
    if (!found.empty() || (ms >= 0 && GetTickCount64() >= until))
      return found;
    Sleep(1);
  }
}

void end_workers_at_once() {
  if (job)
    TerminateJobObject(job, 1);
}

unsigned available_cores() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) &&
      process != 0)
    return unsigned(__builtin_popcountll(uint64_t(process)));
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? unsigned(info.dwNumberOfProcessors)
                                       : 1;
}
