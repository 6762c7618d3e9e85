// The order of the report's workers, with workers that only act: each
// program's path says what its analysis does (ends, kills its worker or
// never ends), and the parts say which program and which way they came.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "report/ordered_workers.h"

namespace {

// What the workers were given and how they held it, for all of a run.
struct Log {
  std::vector<std::string> given;
  std::vector<int> given_to; // the worker, by the order they were started
  int workers = 0;
  size_t most_held = 0;
  std::vector<std::string> given_busy; // given to a worker holding one
  std::vector<std::vector<std::string>> held_at_death;
  std::vector<std::deque<std::string>> hands; // what it held, at each give

  // Whether `path` was held with a program given after it.
  bool held_before_another(const std::string &path) const {
    for (const std::deque<std::string> &hand : hands) {
      const auto at = std::find(hand.begin(), hand.end(), path);
      if (at != hand.end() && at + 1 != hand.end())
        return true;
    }
    return false;
  }
};

// A worker whose handle is a pipe it writes one byte into for each part it
// has ready, and closes when it dies.
class ActingWorker final : public WorkerProcess {
public:
  explicit ActingWorker(Log &log) : log_(log), number_(log.workers++) {
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    read_ = ends[0];
    write_ = ends[1];
  }
  ~ActingWorker() override { end(); }

  bool give(const std::string &path) override {
    if (dead_)
      return false;
    log_.given.push_back(path);
    log_.given_to.push_back(number_);
    held_.push_back(path);
    log_.hands.push_back(held_);
    log_.most_held = std::max(log_.most_held, held_.size());
    if (held_.size() == 1) {
      begin();
      return true;
    }
    log_.given_busy.push_back(path);
    if (held_.front().rfind("kill", 0) == 0)
      die();
    return true;
  }

  PartRead read_part(ProgramPart &part) override {
    char byte = 0;
    if (dead_)
      return PartRead::ended;
    const ssize_t got = read(read_, &byte, 1);
    if (got < 0 && errno == EAGAIN)
      return PartRead::not_yet;
    if (got != 1)
      return PartRead::ended;
    if (held_.front().rfind("half", 0) == 0)
      return PartRead::not_yet; // and the rest never comes
    part.text = held_.front();
    held_.pop_front();
    if (!held_.empty())
      begin();
    return PartRead::whole;
  }

  void end() override {
    for (int *fd : {&read_, &write_})
      if (*fd >= 0) {
        close(*fd);
        *fd = -1;
      }
  }

  intptr_t handle() const override { return read_; }

private:
  // The analysis of the first program it holds: "die" ends the worker at
  // once, "kill" once it holds the next program too (or at once the second
  // time, when no program may be left to come after it), "hang" never ends,
  // "half" sends some of its part and then nothing.
  void begin() {
    const std::string &path = held_.front();
    const bool kill = path.rfind("kill", 0) == 0;
    if (path.rfind("die", 0) == 0 ||
        (kill && (held_.size() > 1 || !log_.held_at_death.empty()))) {
      die();
    } else if (path.rfind("hang", 0) != 0 && path.rfind("kill", 0) != 0) {
      EXPECT_EQ(write(write_, "p", 1), 1);
    }
  }

  void die() {
    log_.held_at_death.emplace_back(held_.begin(), held_.end());
    dead_ = true;
    close(write_);
    write_ = -1;
  }

  Log &log_;
  const int number_;
  std::deque<std::string> held_;
  bool dead_ = false;
  int read_ = -1, write_ = -1;
};

// Programs so large that every worker up to the most is worth its start.
constexpr uint64_t large_program = uint64_t(1) << 40;

// The parts of `paths`, each its path, or its path after the word of its
// loss where the report made it itself; each program of `bytes`.
std::vector<std::string> parts_of(const std::vector<std::string> &paths,
                                  unsigned workers, unsigned timeout, Log &log,
                                  uint64_t bytes = large_program) {
  PartWork work;
  work.count = paths.size();
  work.workers = workers;
  work.timeout_seconds = timeout;
  work.program = [&](size_t i) { return std::optional<std::string>(paths[i]); };
  work.bytes = [&](size_t) { return bytes; };
  work.made_here = [&](size_t i, PartLoss loss) {
    ProgramPart part;
    const char *word = loss == PartLoss::crashed     ? "crashed "
                       : loss == PartLoss::timed_out ? "timed_out "
                                                     : "here ";
    part.text = word + paths[i];
    return part;
  };
  work.start = [&]() -> std::unique_ptr<WorkerProcess> {
    return std::make_unique<ActingWorker>(log);
  };
  std::vector<std::string> parts;
  make_parts_in_order(work, [&](const ProgramPart &part) {
    parts.push_back(part.text);
    return true;
  });
  return parts;
}

std::vector<std::string> programs(const std::string &odd, size_t at) {
  std::vector<std::string> paths;
  for (size_t i = 0; i < 12; ++i)
    paths.push_back((i == at ? odd : "ok") + std::to_string(i));
  return paths;
}

// A worker holds the programs after the one it analyses (the next one of
// a large program, several small ones), and loses none when it dies or
// hangs in the first, before its part or in the middle: the first gets its
// row (analysed again once after a death, an error after a second or a
// time-out), the ones it held are analysed by the next worker. A small
// program that hangs holds back none of the others: a further worker takes
// them on.
TEST(ReportWorkers, AWorkerThatEndsHoldingProgramsLosesNone) {
  struct Case {
    std::string odd;
    unsigned timeout;
    std::string row;
  };
  for (const Case &odd :
       {Case{"kill", 0, "crashed kill5"}, Case{"hang", 1, "timed_out hang5"},
        Case{"half", 1, "timed_out half5"}})
    for (uint64_t bytes : {large_program, uint64_t(1000)})
      for (unsigned workers : {1u, 3u}) {
        Log log;
        const std::vector<std::string> paths = programs(odd.odd, 5);
        std::vector<std::string> expected = paths;
        expected[5] = odd.row;
        const std::string run = odd.odd + " -j" + std::to_string(workers) +
                                " of " + std::to_string(bytes) + " bytes";
        EXPECT_EQ(parts_of(paths, workers, odd.timeout, log, bytes), expected)
            << run;
        if (bytes == large_program) {
          EXPECT_EQ(log.most_held, 2u) << run;
        } else {
          EXPECT_GT(log.most_held, 2u) << run;
        }
        EXPECT_TRUE(log.held_before_another(odd.odd + "5"))
            << run << ": it held none after it";
        if (odd.odd == "kill") {
          ASSERT_EQ(log.held_at_death.size(), 2u) << run;
          EXPECT_GE(log.held_at_death[0].size(), 2u) << run;
        }
        if (odd.odd != "kill" && workers > 1) {
          EXPECT_GE(log.workers, 2) << run;
        }
      }
}

// A worker found dead when it is given its next program, before the report
// has read its end: its program is analysed again, and nothing it was
// given is taken for another program's part.
TEST(ReportWorkers, AWorkerFoundDeadWhenGivenMoreLosesNothing) {
  Log log;
  std::vector<std::string> paths = programs("die", 1);
  std::vector<std::string> expected = paths;
  expected[1] = "crashed die1";
  EXPECT_EQ(parts_of(paths, 1, 0, log), expected);
}

// As few programs as workers are shared out, one to each.
TEST(ReportWorkers, TheFirstProgramsGoOneToEachWorker) {
  Log log;
  const std::vector<std::string> paths = {"ok0", "ok1", "ok2"};
  EXPECT_EQ(parts_of(paths, 3, 0, log), paths);
  EXPECT_EQ(log.given_to, (std::vector<int>{0, 1, 2}));
}

// Workers are started as the work makes them worth it, never more than
// the most allowed: one for a few small programs, as many as allowed for
// large ones, and as many for a few large ones as for many small ones of
// the same bytes.
TEST(ReportWorkers, WorkersAreStartedAsTheWorkMakesThemWorthIt) {
  struct Case {
    size_t programs;
    uint64_t bytes;
    unsigned most;
    int started;
  };
  for (const Case &c :
       {Case{12, 1000, 8, 1}, Case{12, large_program, 8, 8},
        Case{12, large_program, 1, 1}, Case{3, large_program, 8, 3}}) {
    Log log;
    const std::vector<std::string> paths(c.programs, "ok");
    EXPECT_EQ(parts_of(paths, c.most, 0, log, c.bytes), paths);
    EXPECT_EQ(log.workers, c.started)
        << c.programs << " of " << c.bytes << " bytes, -j" << c.most;
  }
  Log few, many;
  const uint64_t total = uint64_t(1) << 28;
  parts_of(std::vector<std::string>(16, "ok"), 15, 0, few, total / 16);
  parts_of(std::vector<std::string>(64, "ok"), 15, 0, many, total / 64);
  EXPECT_GT(few.workers, 1);
  EXPECT_LT(few.workers, 15);
  EXPECT_EQ(few.workers, many.workers);
}

// A long path is given only to a worker that holds nothing: written to a
// busy worker it could fill the pipe while the worker waits to send its
// part.
TEST(ReportWorkers, ALongPathWaitsForAFreeWorker) {
  Log log;
  std::vector<std::string> paths = programs("ok", 0);
  paths[4] = "ok" + std::string(5000, 'x');
  EXPECT_EQ(parts_of(paths, 2, 0, log), paths);
  EXPECT_EQ(std::find(log.given_busy.begin(), log.given_busy.end(), paths[4]),
            log.given_busy.end());
  EXPECT_EQ(log.most_held, 2u);
}

// A part larger than a pipe holds comes whole however it is read, in the
// pieces the pipe gives, and no byte of the part after it is taken.
TEST(ReportWorkers, ALargePartComesWholeInPieces) {
  ProgramPart sent;
  sent.text = std::string(300000, 't');
  sent.complaint = "complaint\n";
  sent.repeats = std::string(100000, 'r');
  sent.sort_figure = 7;
  sent.reason = ErrorReason::timed_out;
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  std::thread worker([&] {
    EXPECT_TRUE(send_part(ends[1], sent));
    EXPECT_TRUE(send_part(ends[1], ProgramPart{}));
    close(ends[1]);
  });
  PartInPieces coming;
  char block[3000];
  while (coming.missing() > 0) {
    const ssize_t got =
        read(ends[0], block, std::min(coming.missing(), sizeof block));
    ASSERT_GT(got, 0);
    coming.add(block, size_t(got));
  }
  const ProgramPart part = coming.take();
  EXPECT_EQ(part.text, sent.text);
  EXPECT_EQ(part.complaint, sent.complaint);
  EXPECT_EQ(part.repeats, sent.repeats);
  EXPECT_EQ(part.sort_figure, 7u);
  EXPECT_EQ(part.reason, ErrorReason::timed_out);
  EXPECT_EQ(coming.missing(), part_header_bytes()); // the next one's header
  worker.join();
  close(ends[0]);
}

} // namespace
