#include "report/ordered_workers.h"

#include <stdint.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Each worker holds the next program in its pipe while it analyses one, so
// that it never waits for the report between two.
constexpr size_t programs_in_hand = 2;
// A program given to a busy worker must fit its pipe whole: were the write
// to wait for the worker while the worker waits to send its part, neither
// would go on. A longer path waits until its worker is free. The least a
// pipe holds is one page.
constexpr size_t longest_path_in_hand = 4096 - sizeof(uint64_t);

// The work of a program, reckoned in bytes of program: its file's bytes,
// and what every analysis costs besides them (the emulated DOS's start and
// exit, the files' opening), about as much as 16 KiB of a symbol table.
constexpr uint64_t program_fixed_bytes = uint64_t(16) << 10;
// A worker's start (a process started, its libraries and its emulated PC
// set up) costs about as much as the work of 1 MiB.
constexpr uint64_t worker_start_bytes = uint64_t(1) << 20;

// Whether a worker besides `running` is likely to shorten the run by more
// than it costs, with `work_left` still to give out: shared by one more,
// the work left takes work_left / (running * (running + 1)) less time. It
// costs its start, and each worker running goes a little slower for one
// more beside it (the caches and the memory they share), which is taken
// as about a start's worth for each.
// A program that has taken this long holds its worker up: the rule above
// counts that worker as none, so that one long analysis (or one that never
// ends) does not hold the rest back while others could be started.
constexpr auto holding_up = std::chrono::milliseconds(50);

bool worth_another_worker(uint64_t work_left, unsigned running) {
  if (running == 0)
    return true;
  const uint64_t k = running;
  return work_left / (k * (k + 1)) > worker_start_bytes * k;
}

struct Slot {
  std::unique_ptr<WorkerProcess> worker;
  std::deque<size_t> given;  // in the order given; the first is analysed
  Clock::time_point started; // when the first was begun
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
      if (next_take_ < work_.count)
        collect();
    }
  }

private:
  // How far ahead of the part being written programs are given out.
  size_t window() const { return (programs_in_hand + 1) * open_ + 2; }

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
    for (; open_ < slots_.size() && worth_another_worker(work_left_, running);
         ++running)
      ++open_;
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

  // One program to each free worker first, so that a few programs are
  // shared out too, then the next one that each holds.
  void give_out() {
    open_slots();
    for (size_t held = 0; held < programs_in_hand; ++held)
      for (size_t at = 0; at < open_; ++at) {
        Slot &slot = slots_[at];
        if (slot.given.size() != held)
          continue;
        const std::optional<size_t> i = next_program();
        if (!i)
          return;
        if (held > 0 && work_.program(*i)->size() > longest_path_in_hand)
          again_.push_front(*i);
        else
          give(slot, *i);
      }
  }

  void give(Slot &slot, size_t i) {
    const std::string path = *work_.program(i);
    // A worker that has ended since its last part is replaced once. Where
    // none can be started, none is tried again: the rest of the parts are
    // made here.
    for (int tries = 0; tries < 2 && !no_workers_; ++tries) {
      if (!slot.worker)
        slot.worker = work_.start();
      if (!slot.worker) {
        no_workers_ = true;
        break;
      }
      if (slot.worker->give(path)) {
        if (slot.given.empty())
          slot.started = Clock::now();
        slot.given.push_back(i);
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

  // The worker of `slot` is gone: the programs it held but had not begun
  // are given out again first, in their order.
  void lose_worker(Slot &slot) {
    slot.worker.reset();
    while (slot.given.size() > 1) {
      again_.push_front(slot.given.back());
      slot.given.pop_back();
    }
  }

  // The worker of `slot` ended in its first program: a fresh one analyses
  // it again, unless it ended one already.
  void worker_died(Slot &slot) {
    const size_t i = slot.given.front();
    lose_worker(slot);
    slot.given.clear();
    if (++deaths_[i] == 2) {
      deaths_.erase(i);
      done_.emplace(i, work_.made_here(i, PartLoss::crashed));
    } else {
      again_.push_front(i);
    }
  }

  // Waits for the next part, or a worker's end, or the first deadline.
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
    for (size_t at : wait_for_workers(busy, wait_ms(busy_slots)))
      take_part(*busy_slots[at]);
    if (work_.timeout_seconds == 0)
      return;
    const Clock::time_point now = Clock::now();
    for (Slot *slot : busy_slots)
      if (!slot->given.empty() && now >= deadline(*slot)) {
        const size_t i = slot->given.front();
        lose_worker(*slot);
        slot->given.clear();
        done_.emplace(i, work_.made_here(i, PartLoss::timed_out));
      }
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

  // Some of a part to read, or a worker that ended without sending it.
  void take_part(Slot &slot) {
    ProgramPart part;
    const PartRead read = slot.worker->read_part(part);
    if (read == PartRead::not_yet)
      return;
    if (read == PartRead::ended) {
      worker_died(slot);
      return;
    }
    done_.emplace(slot.given.front(), std::move(part));
    slot.given.pop_front();
    // It begins the next one it holds now.
    slot.started = Clock::now();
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
};

} // namespace

void make_parts_in_order(const PartWork &work, const PartTaker &take) {
  Scheduler(work, take).run();
}
