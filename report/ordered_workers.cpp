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

struct Slot {
  std::unique_ptr<WorkerProcess> worker;
  std::deque<size_t> given;  // in the order given; the first is analysed
  Clock::time_point started; // when the first was begun
};

class Scheduler {
public:
  Scheduler(const PartWork &work, const PartTaker &take)
      : work_(work), take_(take), slots_(std::max(work.workers, 1u)) {}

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
  size_t window() const { return (programs_in_hand + 1) * slots_.size() + 2; }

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
      if (work_.program(i))
        return i;
      done_.emplace(i, work_.made_here(i, PartLoss::no_worker));
    }
    return std::nullopt;
  }

  // One program to each free worker first, so that a few programs are
  // shared out too, then the next one that each holds.
  void give_out() {
    for (size_t held = 0; held < programs_in_hand; ++held)
      for (Slot &slot : slots_) {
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

  int wait_ms(const std::vector<Slot *> &busy) const {
    if (work_.timeout_seconds == 0)
      return -1;
    Clock::time_point first = deadline(*busy.front());
    for (const Slot *slot : busy)
      first = std::min(first, deadline(*slot));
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
