// The report reads a program's bytes from the host once: DOS reads the
// program under its alias from the bytes read for its kind, and from the
// file only past them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "formats/program_kind.h"
#include "report/program_files.h"
#include "tests/support/report_cases.h"

namespace {

// Made when asked: ProgramFiles::directory is another file's static, which
// may not be made yet while this file's statics are.
std::string alias_path() {
  return ProgramFiles::directory + "/" + ProgramFiles::alias;
}

// Every byte DOS reads from the alias, in reads of `piece` bytes.
std::vector<uint8_t> read_alias(ProgramFiles &files, size_t piece) {
  std::unique_ptr<HostFile> file = files.open_read(alias_path());
  EXPECT_TRUE(file);
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> buffer(piece);
  for (long got; file && (got = file->read(buffer.data(), piece)) > 0;)
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
  return bytes;
}

std::vector<uint8_t> numbered_bytes(size_t count, uint8_t first) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i)
    bytes[i] = uint8_t(first + i * 7);
  return bytes;
}

} // namespace

TEST(ProgramStart, DosReadsTheProgramAsItWasReadForItsKind) {
  TempTree tree;
  const std::vector<uint8_t> first = numbered_bytes(40000, 1);
  tree.write("PROG.EXE", first);
  ProgramFiles files;
  files.show(find_program_place(tree.path("PROG.EXE")));
  const FileBytes *start = files.program_start();
  ASSERT_TRUE(start);
  EXPECT_TRUE(std::equal(start->bytes().begin(), start->bytes().end(),
                         first.begin(), first.end()));
  // One snapshot: a file changed after its kind was read is run as it was
  // read, whatever the size of the pieces DOS asks for.
  const std::vector<uint8_t> changed = numbered_bytes(50000, 2);
  tree.write("PROG.EXE", changed);
  for (size_t piece : {size_t(1), size_t(500), size_t(16384), size_t(65536)})
    EXPECT_EQ(read_alias(files, piece), first) << piece;
  // The next program shown is read anew.
  files.show(find_program_place(tree.path("PROG.EXE")));
  ASSERT_TRUE(files.program_start());
  EXPECT_EQ(files.program_start()->size, changed.size());
  EXPECT_EQ(read_alias(files, 4096), changed);
}

// Room is taken again from program to program: each is read as its own
// bytes alone, whether its file is longer or shorter than the one before,
// and a program whose files a run left open keeps its own bytes.
TEST(ProgramStart, EachProgramIsReadAsItselfInRoomTakenAgain) {
  TempTree tree;
  ProgramFiles files;
  std::vector<std::unique_ptr<HostFile>> left_open;
  const size_t sizes[] = {30000, 100, 50000, 7, 30000, 0, 40000, 30001};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    const std::string name = "P" + std::to_string(i) + ".EXE";
    const std::vector<uint8_t> bytes = numbered_bytes(sizes[i], uint8_t(i));
    tree.write(name, bytes);
    files.show(find_program_place(tree.path(name)));
    ASSERT_TRUE(files.program_start());
    EXPECT_EQ(read_alias(files, 999), bytes) << name;
    if (i % 3 == 0)
      left_open.push_back(files.open_read(alias_path()));
    files.show(ProgramPlace{});
  }
  for (size_t i = 0; i < left_open.size(); ++i) {
    const std::vector<uint8_t> bytes =
        numbered_bytes(sizes[3 * i], uint8_t(3 * i));
    std::vector<uint8_t> got(bytes.size() + 1);
    EXPECT_EQ(left_open[i]->read(got.data(), got.size()), long(bytes.size()));
    got.resize(bytes.size());
    EXPECT_EQ(got, bytes) << i;
  }
}

TEST(ProgramStart, PastTheBytesReadForItsKindTheFileIsRead) {
  TempTree tree;
  tree.write("BIG.EXE", std::vector<uint8_t>{'M', 'Z'});
  const std::string path = tree.path("BIG.EXE");
  // A file longer than its kind is named from, with bytes of their own
  // on both sides of the start's end and at the file's end.
  const std::vector<uint8_t> tail = numbered_bytes(30000, 3);
  const off_t tail_at = off_t(kind_bytes_limit) - 10000;
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), tail_at),
            ssize_t(tail.size()));
  ::close(fd);

  ProgramFiles files;
  files.show(find_program_place(path));
  ASSERT_TRUE(files.program_start());
  EXPECT_EQ(files.program_start()->size, kind_bytes_limit);
  std::unique_ptr<HostFile> file = files.open_read(alias_path());
  ASSERT_TRUE(file);
  for (size_t piece : {size_t(100), size_t(20000)}) {
    ASSERT_TRUE(file->seek(uint64_t(tail_at)));
    std::vector<uint8_t> got(tail.size() + 50);
    size_t done = 0;
    for (long n; (n = file->read(got.data() + done,
                                 std::min(piece, got.size() - done))) > 0;)
      done += size_t(n);
    got.resize(done);
    EXPECT_EQ(got, tail) << piece;
  }
}
