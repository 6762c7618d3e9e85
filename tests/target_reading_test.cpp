// The arithmetic of target reading: directories, load sizes, the table read
// in pieces, and chains and tables that reach past the end of the file.
#include <gtest/gtest.h>

#include <cstring>

#include "program/executable/exe_header.h"
#include "program/executable/open_target.h"
#include "program/ground/run_state.h"
#include "program/run/main_sequence.h"
#include "program/screen/layouts.h"
#include "tests/support/target_run.h"

namespace {

using fixture::named;

TEST(TargetReading, SplitDirectoryKeepsUpToTheLastSeparator) {
  // A drive colon separates as a backslash does, and the separator stays in the directory, so a
  // file name can be put straight after it. Without one the directory is empty.
  const std::pair<const char *, const char *> cases[] = {
      {"C:\\APPS\\INVOICE.EXE", "C:\\APPS\\"},
      {"B:PAYROLL.EXE", "B:"},
      {"\\MAIN.EXE", "\\"},
      {"WORK\\TEST.EXE", "WORK\\"},
      {"INVOICE.EXE", ""}};
  for (const auto &[path, directory] : cases) {
    FileSpec spec{};
    std::strcpy(spec.path, path);
    spec.length = uint16_t(std::strlen(path));
    split_directory(spec);
    EXPECT_STREQ(spec.directory, directory) << path;
  }
}

TEST(TargetReading, LoadSizeExamples) {
  struct Case {
    uint16_t page_count, last_page_bytes, header_size, min_extra;
    const char *shown;
  };
  // The size is the full pages before the last x 512, plus the bytes of the last page, less the
  // header and plus the extra memory, both x 16. First row: 2 x 512 + 256 - 512 + 1024 = 1792. A
  // last page of 0 bytes counts as full: 5 x 512 - 512 + 4096 = 6144. The result can be negative:
  // 16 - 512 = -496. With no pages, 0 - 1 wraps to 65,535: 65,535 x 512 + 1 = 33553921.
  const Case cases[] = {{3, 256, 32, 64, "1792"},
                        {5, 0, 32, 256, "6144"},
                        {1, 16, 32, 0, "-496"},
                        {0, 1, 0, 0, "33553921"}};
  for (const Case &c : cases) {
    PcRig rig;
    ExeHeader header{};
    header.page_count = c.page_count;
    header.last_page_bytes = c.last_page_bytes;
    header.header_size = c.header_size;
    header.min_extra = c.min_extra;
    rig.call([&] { show_load_size(header, state.infile_load_size_field); });
    EXPECT_EQ(load_size_shown(rig.outcome()), c.shown);
  }
}

std::vector<SymbolEntry> distinct_table(size_t entries) {
  std::vector<SymbolEntry> table{fixture::empty_entry()};
  for (size_t i = 1; i < entries; ++i)
    table.push_back(
        named("S" + std::to_string(i), uint16_t(i >> 8), uint16_t(i)));
  return table;
}

// Keeps the first read of FFF0 bytes and the reads after it, which drops the small ones for the
// header and the chain. A table under 4,095 entries would give an empty list.
std::vector<std::string> table_reads(const PcRun &run) {
  std::vector<std::string> reads;
  for (const std::string &line : target_calls(run))
    if (line.rfind("dos read 0005 FFF0", 0) == 0 || reads.size() > 0)
      if (line.rfind("dos read", 0) == 0)
        reads.push_back(line);
  return reads;
}

TEST(TargetReading, TableIsReadInPiecesOf4095Paragraphs) {
  // FFF0 is 4,095 x 16, the most whole entries a 16-bit byte count can hold. One entry more costs
  // a second read of 10h bytes, and an exact multiple is not followed by a read of zero.
  const std::pair<size_t, std::vector<std::string>> cases[] = {
      {4095, {"dos read 0005 FFF0 -> FFF0"}},
      {4096, {"dos read 0005 FFF0 -> FFF0", "dos read 0005 0010 -> 0010"}},
      {8190, {"dos read 0005 FFF0 -> FFF0", "dos read 0005 FFF0 -> FFF0"}}};
  for (const auto &[entries, reads] : cases) {
    fixture::Options options;
    options.table = distinct_table(entries);
    const PcRun run = run_fixture(options);
    EXPECT_EQ(run.exit_code, 0) << entries;
    EXPECT_EQ(table_reads(run), reads) << entries;
  }
}

TEST(TargetReading, HeaderOf4096ParagraphsIsReadInPieces) {
  fixture::Options options;
  options.header_paragraphs = 4096;
  const PcRun run = run_fixture(options);
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<std::string> calls = target_calls(run);
  EXPECT_EQ(calls[4], "dos alloc 1000 -> 0482");
  EXPECT_EQ(calls[5], "dos read 0005 FFF0 -> FFF0");
  EXPECT_EQ(calls[6], "dos read 0005 0010 -> 0010");
}

TEST(TargetReading, ChainPastTheEndTakesTheBoundsFromTheBuffer) {
  fixture::Options options;
  options.p1 = FarPtr{0x0010, 0x7000}; // far past the end of the file
  PcRig rig(program_setup(fixture::build(options).bytes));
  rig.call([&] { korvanex_main(rig.pc()); });
  // P2 and the bounds read nothing: the bytes of P1 and of the start-up
  // signature (3C 02 73 02) stay in the buffer.
  EXPECT_EQ(state.symtab_start, 0x0010);
  // The end is the last two bytes of the eight in the buffer, 73 02 with the low byte first, and
  // the start is the first two, from P1. The count is 0x0273 - 0x0010 = 0x0263.
  EXPECT_EQ(state.symtab_end, 0x0273);
  EXPECT_EQ(state.symbol_count, 0x0263);
}

TEST(TargetReading, EndBelowStartRequestsTheWrappedCount) {
  fixture::Options options;
  options.symtab_start = 0x0050;
  // 0x004F - 0x0050 wraps to 0xFFFF on 16 bits. An entry takes one paragraph, so that is also the
  // size of the request refused.
  options.symtab_end = 0x004F; // 65,535 entries
  const PcRun run = run_fixture(options);
  EXPECT_EQ(message_line(run), "ERROR: Inadequate memory to run KVNXDEMO.");
  const std::vector<std::string> calls = target_calls(run);
  EXPECT_EQ(calls[calls.size() - 2], "dos alloc FFFF -> fail");
}

TEST(TargetReading, EmptyTableTakesEveryLoadingStep) {
  fixture::Options options;
  options.kind = fixture::Kind::behind_manager;
  options.table.clear();
  const fixture::Built built = fixture::build(options);
  const PcRun run = run_program(program_setup(built.bytes));
  const std::vector<std::string> calls = target_calls(run);
  ASSERT_GE(calls.size(), 8u);
  const std::vector<std::string> tail(calls.end() - 8, calls.end());
  char table_seek[40], prefix_seek[40];
  snprintf(table_seek, sizeof table_seek, "dos seek 0005 %08X -> ok",
           built.table_position);
  snprintf(prefix_seek, sizeof prefix_seek, "dos seek 0005 %08X -> ok",
           built.prefix_position);
  // Just the size is compared, as the segment returned depends on the memory taken before. The two
  // empty requests are for the UniqueTable and the table.
  EXPECT_EQ(tail[0].substr(0, 15), "dos alloc 0000 ");
  EXPECT_EQ(tail[1].substr(0, 15), "dos alloc 0000 ");
  EXPECT_EQ(tail[2], table_seek);
  EXPECT_EQ(tail[3], "dos read 0005 0000 -> 0000");
  EXPECT_EQ(tail[4].substr(0, 15), "dos alloc 0003 ");
  EXPECT_EQ(tail[5], prefix_seek);
  // The prefix block is 3 paragraphs whatever the table holds. Its read falls 8 bytes short and
  // the run still goes on, to be ended by the empty table.
  EXPECT_EQ(tail[6], "dos read 0005 0030 -> 0028"); // short: no error
  EXPECT_EQ(tail[7], "dos exit FF");
  EXPECT_EQ(infile_table_size(run), "0");
  EXPECT_EQ(outfile_table_size(run), "0");
  EXPECT_EQ(message_line(run), "ERROR: Invalid Target or unknown Overlay Mgr.");
}

} // namespace
