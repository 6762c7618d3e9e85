#include "report/ordered_workers.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Slot {
  std::unique_ptr<WorkerProcess> worker;
  bool busy = false;
  size_t index = 0;
  Clock::time_point deadline;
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
  size_t window() const { return 2 * slots_.size() + 2; }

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

  void give_out() {
    for (Slot &slot : slots_) {
      if (slot.busy)
        continue;
      const std::optional<size_t> i = next_program();
      if (!i)
        return;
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
        slot.busy = true;
        slot.index = i;
        slot.deadline =
            Clock::now() + std::chrono::seconds(work_.timeout_seconds);
        return;
      }
      slot.worker.reset();
    }
    done_.emplace(i, work_.made_here(i, PartLoss::no_worker));
  }

  // Waits for the next part, or a worker's end, or the first deadline.
  void collect() {
    std::vector<WorkerProcess *> busy;
    std::vector<Slot *> busy_slots;
    for (Slot &slot : slots_)
      if (slot.busy) {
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
      if (slot->busy && now >= slot->deadline) {
        slot->worker.reset();
        slot->busy = false;
        done_.emplace(slot->index,
                      work_.made_here(slot->index, PartLoss::timed_out));
      }
  }

  int wait_ms(const std::vector<Slot *> &busy) const {
    if (work_.timeout_seconds == 0)
      return -1;
    Clock::time_point first = busy.front()->deadline;
    for (const Slot *slot : busy)
      first = std::min(first, slot->deadline);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        first - Clock::now());
    return int(std::clamp<long long>(left.count() + 1, 0, 1 << 30));
  }

  // A part ready to read, or a worker that ended without sending it: a
  // fresh one analyses the program again, unless it ended one already.
  void take_part(Slot &slot) {
    ProgramPart part;
    slot.busy = false;
    if (slot.worker->read_part(part)) {
      done_.emplace(slot.index, std::move(part));
      return;
    }
    slot.worker.reset();
    if (++deaths_[slot.index] == 2) {
      deaths_.erase(slot.index);
      done_.emplace(slot.index, work_.made_here(slot.index, PartLoss::crashed));
    } else {
      again_.push_front(slot.index);
    }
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
