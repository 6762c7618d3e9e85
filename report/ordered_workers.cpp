#include "report/ordered_workers.h"

#include <stdint.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Each worker holds the next programs in its pipe while it analyses one,
// so that it never waits for the report between two: at least two, and
// more while the work it holds is small, so that the report takes several
// parts at each turn rather than waking for each one.
constexpr size_t least_in_hand = 2;
constexpr size_t most_in_hand = 32;
// Programs given to a busy worker must fit its pipe whole: were the write
// to wait for the worker while the worker waits to send its part, neither
// would go on. A longer path waits until its worker is free. The least a
// pipe holds is one page.
constexpr size_t pipe_bytes_in_hand = 4096;

// The work of a program, reckoned in bytes of program: its file's bytes,
// and what every analysis costs besides them (the emulated DOS's start and
// exit, the files' opening), about as much as 16 KiB of a symbol table.
constexpr uint64_t program_fixed_bytes = uint64_t(16) << 10;
// A worker's start (a process started, its libraries and its emulated PC
// set up) costs about 1.2 milliseconds, as much as the work of 1 MiB of a
// table row's analysis; where the workers have shown a speed of their own
// (a slower analysis: the repeats of --symbols, the unpacking of packed
// programs), its bytes are reckoned by that.
constexpr double worker_start_seconds = 1.2e-3;
constexpr uint64_t worker_start_bytes = uint64_t(1) << 20;

// The work a worker holds beyond the least, about a millisecond's: the
// last parts of a run wait for no more than that.
constexpr uint64_t work_in_hand = uint64_t(1) << 20;
// The report wakes this long before a worker it sleeps for would run out
// of programs (a sleep may last longer than asked, on a busy machine),
// and sleeps only where it would sleep at least as long again.
constexpr auto wake_early = std::chrono::microseconds(300);
// It sleeps no longer than this, and no longer than a worker takes to send
// this much of its parts, well within what a pipe holds: a worker that
// waits for the report to read its parts is not kept waiting.
constexpr auto longest_nap = std::chrono::milliseconds(2);
constexpr double part_bytes_in_a_nap = 16 << 10;

// Whether a worker besides `running` is likely to shorten the run by more
// than it costs, with `work_left` still to give out: shared by one more,
// the work left takes work_left / (running * (running + 1)) less time. It
// costs its start, and each worker running goes a little slower for one
// more beside it (the caches and the memory they share), which is taken
// as about a start's worth for each.
bool worth_another_worker(uint64_t work_left, unsigned running,
                          uint64_t start_bytes) {
  if (running == 0)
    return true;
  const uint64_t k = running;
  return work_left / (k * (k + 1)) > start_bytes * k;
}

// A program that has taken this long holds its worker up: the rule above
// counts that worker as none, so that one long analysis (or one that never
// ends) does not hold the rest back while others could be started.
constexpr auto holding_up = std::chrono::milliseconds(50);

// The bytes that give a worker a program: a 64-bit length, then the path.
size_t request_bytes(const std::string &path) {
  return sizeof(uint64_t) + path.size();
}

struct Held {
  size_t index;
  size_t request; // its bytes in the pipe
  uint64_t work;
};

struct Slot {
  std::unique_ptr<WorkerProcess> worker;
  std::deque<Held> given;    // in the order given; the first is analysed
  size_t requests = 0;       // the bytes of given's requests
  uint64_t work = 0;         // of given
  Clock::time_point started; // when the first was begun
  // When its parts were last taken, and the seconds that a byte of work
  // has taken it and the bytes of parts it sent for one, as its parts
  // came; zero until two turns have shown them.
  Clock::time_point seen;
  double seconds_a_byte = 0;
  double part_bytes_a_byte = 0;
  bool fresh = true; // its worker has sent nothing yet
};

class Scheduler {
public:
  Scheduler(const PartWork &work, const PartTaker &take)
      : work_(work), take_(take), slots_(std::max(work.workers, 1u)) {
    for (size_t i = 0; i < work_.count; ++i)
      work_left_ += work_of(i);
  }

  void run() {
    while (next_take_ < work_.count) {
      give_out();
      if (!hand_on())
        return;
      if (next_take_ == work_.count)
        return;
      collect();
      // The parts taken are handed on first, so that the next ones are
      // given out as far ahead as may be.
      if (!hand_on())
        return;
    }
  }

private:
  // How far ahead of the part being written programs are given out.
  size_t window() const { return (most_in_hand + 1) * open_ + 2; }

  uint64_t work_of(size_t i) const {
    return program_fixed_bytes + (work_.bytes ? work_.bytes(i) : 0);
  }

  // A further worker is started once the work not yet given out is enough
  // to be worth it; one that ends is replaced in its slot.
  void open_slots() {
    if (!may_open_more())
      return;
    const Clock::time_point now = Clock::now();
    unsigned running = 0;
    for (size_t at = 0; at < open_; ++at)
      running += !held_up(slots_[at], now);
    const uint64_t start = start_bytes();
    for (; open_ < slots_.size() &&
           worth_another_worker(work_left_, running, start);
         ++running)
      ++open_;
  }

  // A worker's start in bytes of work, at the speed the workers have shown.
  uint64_t start_bytes() const {
    double seconds_a_byte = 0;
    size_t shown = 0;
    for (size_t at = 0; at < open_; ++at)
      if (slots_[at].seconds_a_byte != 0) {
        seconds_a_byte += slots_[at].seconds_a_byte;
        ++shown;
      }
    if (shown == 0)
      return worker_start_bytes;
    // No more than a run could hold, however fast the workers seemed.
    const double bytes =
        worker_start_seconds / (seconds_a_byte / double(shown));
    return uint64_t(std::min(bytes, double(uint64_t(1) << 50)));
  }

  bool may_open_more() const {
    return open_ < slots_.size() &&
           (next_give_ < work_.count || !again_.empty());
  }

  bool held_up(const Slot &slot, Clock::time_point now) const {
    return !slot.given.empty() && now >= slot.started + holding_up;
  }

  bool hand_on() {
    for (auto at = done_.find(next_take_); at != done_.end();
         at = done_.find(next_take_)) {
      const bool going = take_(at->second);
      done_.erase(at);
      ++next_take_;
      if (!going)
        return false;
    }
    return true;
  }

  // The next index for a worker, or none for now.
  std::optional<size_t> next_program() {
    if (!again_.empty()) {
      const size_t i = again_.front();
      again_.pop_front();
      return i;
    }
    while (next_give_ < work_.count && next_give_ < next_take_ + window()) {
      const size_t i = next_give_++;
      work_left_ -= work_of(i);
      if (work_.program(i))
        return i;
      done_.emplace(i, work_.made_here(i, PartLoss::no_worker));
    }
    return std::nullopt;
  }

  // Each program to the worker that holds fewest and takes it, the first
  // such in order: one to each free worker first, so that a few programs
  // are shared out too, then the next one that each holds, and so on.
  void give_out() {
    open_slots();
    for (;;) {
      const std::optional<size_t> i = next_program();
      if (!i)
        return;
      const std::string path = *work_.program(*i);
      const uint64_t work = work_of(*i);
      Slot *fewest = nullptr;
      for (size_t at = 0; at < open_; ++at) {
        Slot &slot = slots_[at];
        if ((!fewest || slot.given.size() < fewest->given.size()) &&
            (slot.given.empty() || takes_more(slot, path, work)))
          fewest = &slot;
      }
      if (!fewest) {
        again_.push_front(*i);
        return;
      }
      give(*fewest, *i, path);
    }
  }

  static bool takes_more(const Slot &slot, const std::string &path,
                         uint64_t work) {
    if (slot.given.size() >= most_in_hand ||
        slot.requests + request_bytes(path) > pipe_bytes_in_hand)
      return false;
    return slot.given.size() < least_in_hand ||
           slot.work + work <= work_in_hand;
  }

  void give(Slot &slot, size_t i, const std::string &path) {
    // A worker that has ended since its last part is replaced once. Where
    // none can be started, none is tried again: the rest of the parts are
    // made here.
    for (int tries = 0; tries < 2 && !no_workers_; ++tries) {
      if (!slot.worker) {
        slot.worker = work_.start();
        slot.fresh = true;
      }
      if (!slot.worker) {
        no_workers_ = true;
        break;
      }
      if (slot.worker->give(path)) {
        if (slot.given.empty())
          slot.started = slot.seen = Clock::now();
        hold(slot, {i, request_bytes(path), work_of(i)});
        return;
      }
      // It ended in the program it was analysing, if any.
      if (slot.given.empty())
        slot.worker.reset();
      else
        worker_died(slot);
    }
    done_.emplace(i, work_.made_here(i, PartLoss::no_worker));
  }

  static void hold(Slot &slot, const Held &held) {
    slot.given.push_back(held);
    slot.requests += held.request;
    slot.work += held.work;
  }

  static size_t let_go_first(Slot &slot) {
    const Held first = slot.given.front();
    slot.given.pop_front();
    slot.requests -= first.request;
    slot.work -= first.work;
    return first.index;
  }

  // The worker of `slot` is gone: the programs it held but had not begun
  // are given out again first, in their order.
  void lose_worker(Slot &slot) {
    slot.worker.reset();
    while (slot.given.size() > 1) {
      again_.push_front(slot.given.back().index);
      slot.given.pop_back();
    }
    slot.given.clear();
    slot.requests = 0;
    slot.work = 0;
  }

  // The worker of `slot` ended in its first program: a fresh one analyses
  // it again, unless it ended one already.
  void worker_died(Slot &slot) {
    const size_t i = slot.given.front().index;
    lose_worker(slot);
    if (++deaths_[i] == 2) {
      deaths_.erase(i);
      done_.emplace(i, work_.made_here(i, PartLoss::crashed));
    } else {
      again_.push_front(i);
    }
  }

  // Waits for the next part, or a worker's end, or the first deadline.
  // Where every busy worker holds enough to go on with, the report sleeps
  // until the first is about to run short instead, and takes all the parts
  // that came meanwhile at once.
  void collect() {
    std::vector<WorkerProcess *> busy;
    std::vector<Slot *> busy_slots;
    for (Slot &slot : slots_)
      if (!slot.given.empty()) {
        busy.push_back(slot.worker.get());
        busy_slots.push_back(&slot);
      }
    if (busy.empty())
      return;
    const int ms = wait_ms(busy_slots);
    int wait = ms;
    const std::optional<Clock::duration> nap =
        slept_in_vain_ ? std::nullopt : nap_time(busy_slots);
    if (nap) {
      const Clock::duration limit = std::chrono::milliseconds(ms);
      std::this_thread::sleep_for(ms < 0 ? *nap : std::min(*nap, limit));
      wait = 0;
    }
    const std::vector<size_t> ready = wait_for_workers(busy, wait);
    // A worker that sent nothing while the report slept (one stopped, or
    // slower than it was) is waited for until something comes.
    slept_in_vain_ = nap && ready.size() < busy.size();
    const Clock::time_point now = Clock::now();
    for (size_t at : ready)
      take_parts(*busy_slots[at], now, nap.has_value());
    if (work_.timeout_seconds == 0)
      return;
    for (Slot *slot : busy_slots)
      if (!slot->given.empty() && now >= deadline(*slot)) {
        const size_t i = slot->given.front().index;
        lose_worker(*slot);
        done_.emplace(i, work_.made_here(i, PartLoss::timed_out));
      }
  }

  // How long every busy worker goes on without the report, keeping the
  // least in hand, less the time to wake; none where one might not.
  static std::optional<Clock::duration>
  nap_time(const std::vector<Slot *> &busy) {
    double seconds = -1;
    for (const Slot *slot : busy) {
      const size_t held = slot->given.size();
      if (slot->seconds_a_byte == 0 || held <= least_in_hand)
        return std::nullopt;
      // Until it begins the last ones it holds.
      uint64_t to_go = slot->work;
      for (size_t last = held - least_in_hand; last < held; ++last)
        to_go -= slot->given[last].work;
      const double work = std::min(
          double(to_go), part_bytes_in_a_nap / std::max(slot->part_bytes_a_byte,
                                                        1.0 / (1 << 30)));
      const double alone = slot->seconds_a_byte * work;
      seconds = seconds < 0 ? alone : std::min(seconds, alone);
    }
    const Clock::duration nap =
        std::min<Clock::duration>(std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(seconds)),
                                  longest_nap) -
        wake_early;
    if (nap < wake_early)
      return std::nullopt;
    return nap;
  }

  Clock::time_point deadline(const Slot &slot) const {
    return slot.started + std::chrono::seconds(work_.timeout_seconds);
  }

  // Until the first deadline, or the first worker held up while a further
  // one could be started.
  int wait_ms(const std::vector<Slot *> &busy) const {
    const bool opening = may_open_more();
    if (work_.timeout_seconds == 0 && !opening)
      return -1;
    const Clock::time_point now = Clock::now();
    Clock::time_point first = Clock::time_point::max();
    for (const Slot *slot : busy) {
      if (work_.timeout_seconds != 0)
        first = std::min(first, deadline(*slot));
      if (opening && !held_up(*slot, now))
        first = std::min(first, slot->started + holding_up);
    }
    if (first == Clock::time_point::max())
      return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        first - Clock::now());
    return int(std::clamp<long long>(left.count() + 1, 0, 1 << 30));
  }

  // The parts that have come, or a worker that ended without sending one.
  void take_parts(Slot &slot, Clock::time_point now, bool slept) {
    uint64_t work_taken = 0;
    size_t part_bytes = 0;
    while (!slot.given.empty()) {
      ProgramPart part;
      const PartRead read = slot.worker->read_part(part);
      if (read == PartRead::not_yet)
        break;
      if (read == PartRead::ended) {
        worker_died(slot);
        return;
      }
      work_taken += slot.given.front().work;
      part_bytes +=
          part.text.size() + part.complaint.size() + part.repeats.size();
      const size_t i = let_go_first(slot);
      done_.emplace(i, std::move(part));
    }
    if (work_taken == 0)
      return;
    // It begins the next one it holds now. Its speed is reckoned from
    // turns in which it surely went on throughout, the next programs still
    // in its pipe: not its first (its start). One that ran short while the
    // report slept is faster than reckoned.
    slot.started = now;
    if (!slot.fresh) {
      const double work = double(work_taken);
      if (slot.given.size() >= least_in_hand)
        fastest_in(slot.seconds_a_byte,
                   std::chrono::duration<double>(now - slot.seen).count() /
                       work);
      else if (slept)
        slot.seconds_a_byte *= 0.75;
      mean_in(slot.part_bytes_a_byte, double(part_bytes) / work);
    }
    slot.fresh = false;
    slot.seen = now;
  }

  // A mean that follows the latest figures.
  static void mean_in(double &mean, double figure) {
    mean = mean == 0 ? figure : (mean * 3 + figure) / 4;
  }

  // The time a byte takes, as the fastest of late: programs differ (a
  // packed one takes far longer a byte), and the report must wake before
  // a run of fast ones is done.
  static void fastest_in(double &seconds, double figure) {
    seconds = seconds == 0 || figure < seconds
                  ? figure
                  : seconds + (figure - seconds) / 8;
  }

  const PartWork &work_;
  const PartTaker &take_;
  std::vector<Slot> slots_;
  size_t open_ = 0;        // the slots in use, the first of slots_
  uint64_t work_left_ = 0; // of the programs not yet given out
  size_t next_take_ = 0, next_give_ = 0;
  std::map<size_t, ProgramPart> done_;
  std::deque<size_t> again_;
  std::map<size_t, int> deaths_;
  bool no_workers_ = false;
  bool slept_in_vain_ = false;
};

} // namespace

void make_parts_in_order(const PartWork &work, const PartTaker &take) {
  Scheduler(work, take).run();
}
