// The emulated DOS's files: handles, open modes, the kinds of file that
// open, DOS names over host directories, reads, seeks and stamps.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/emulated_pc/bytes_file.h"
#include "platform/emulated_pc/dos_paths.h"
#include "platform/emulated_pc/unpacked_file.h"
#include "platform/host/posix_files.h"
#include "tests/support/file_contents.h"
#include "tests/support/pc_run.h"
#include "tests/support/scratch_dir.h"

namespace {

// These tests call the emulated DOS's file services directly and compare handles, results and
// bytes. Most fill a PcSetup with made-up files, move it into a PcRig and work on the rig's Pc,
// where the handle from dos_open is what dos_read, dos_seek, dos_filetime and dos_close take.
// Relative names are looked up under /work unless a test sets another directory. opens() drops the
// handle it gets, so a file opened through it stays open and uses up a handle of that rig. The
// host side is tested on PosixFiles with real files in a scratch directory.
bool opens(PcRig &rig, const char *path, uint8_t mode = 0xA0) {
  uint16_t handle = 0;
  return rig.pc().dos_open(path, mode, handle);
}

TEST(EmulatedPcFiles, HandlesAreTheLowestFreeFromFive) {
  PcSetup setup;
  setup.files.add("/work/A.EXE", "a").add("/work/B.OVL", "b");
  PcRig rig(std::move(setup));
  Pc &pc = rig.pc();
  uint16_t a = 0, b = 0, again = 0;
  ASSERT_TRUE(pc.dos_open("A.EXE", 0xA0, a));
  ASSERT_TRUE(pc.dos_open("B.OVL", 0x00, b));
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 6);
  EXPECT_TRUE(pc.dos_close(b));
  EXPECT_FALSE(pc.dos_close(b)) << "a closed handle is no longer open";
  // The close freed 6 while a still holds 5, so this second open of A.EXE gets 6, not 7.
  ASSERT_TRUE(pc.dos_open("A.EXE", 0x00, again)) << "no sharing rules";
  EXPECT_EQ(again, 6);
  EXPECT_FALSE(pc.dos_close(2)) << "the standard devices are not files";
}

TEST(EmulatedPcFiles, TwentyHandlesAtMost) {
  PcSetup setup;
  setup.files.add("/work/A.EXE", "a");
  PcRig rig(std::move(setup));
  // Nothing is closed here, so these 15 opens take handles 5 to 19 and the next one would need
  // handle 20.
  for (int i = 5; i < 20; ++i)
    EXPECT_TRUE(opens(rig, "A.EXE")) << i;
  EXPECT_FALSE(opens(rig, "A.EXE"));
}

TEST(EmulatedPcFiles, WriteModesFailOnReadOnlyFilesReadModesNever) {
  PcSetup setup;
  setup.files.add("/work/RW.EXE", "x", default_file_mtime, false)
      .add("/work/RO.EXE", "x", default_file_mtime, true);
  PcRig rig(std::move(setup));
  // The low three bits of the mode are the access code: 00h and A0h both hold 0, read only.
  for (uint8_t mode : {0x00, 0xA0}) {
    EXPECT_TRUE(opens(rig, "RW.EXE", mode));
    EXPECT_TRUE(opens(rig, "RO.EXE", mode));
  }
  // 02h and C2h hold access code 2, read and write, which a read-only file must refuse.
  for (uint8_t mode : {0x02, 0xC2}) {
    EXPECT_TRUE(opens(rig, "RW.EXE", mode));
    EXPECT_FALSE(opens(rig, "RO.EXE", mode));
  }
  EXPECT_FALSE(opens(rig, "RW.EXE", 0x03)) << "no such access code";
}

TEST(EmulatedPcFiles, OnlyRegularFilesOpen) {
  PcSetup setup;
  setup.files.add_fifo("/work/PIPE.EXE").add_dir("/work/SUB.EXE");
  PcRig rig(std::move(setup));
  EXPECT_FALSE(opens(rig, "PIPE.EXE"));
  EXPECT_FALSE(opens(rig, "SUB.EXE"));
  EXPECT_FALSE(opens(rig, "NONE.EXE"));
  EXPECT_FALSE(opens(rig, ""));
}

// A real FIFO without a writer: the open must fail at once, not wait, and
// without opening the FIFO even for a moment (that lets a writer through,
// and opening a device node can act on the device).
TEST(EmulatedPcFiles, HostFifoIsRefusedWithoutBlocking) {
  const ScratchDir dir("fifo");
  ASSERT_FALSE(dir.path().empty());
  const std::string fifo = (dir / "pipe.exe").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The watch must stand before open_read is called, since inotify reports only what happens after
  // a watch is added.
  ASSERT_GE(inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
  PosixFiles files;
  EXPECT_EQ(files.open_read(fifo), nullptr);
  EXPECT_EQ(files.open_read(dir.path().string()), nullptr);
  // Room for at least one event matters: with too small a buffer read would fail as well, and the
  // check would pass although the FIFO had been opened.
  char event[256];
  EXPECT_LT(read(watch, event, sizeof event), 0) << "the FIFO was opened";
  close(watch);
}

TEST(EmulatedPcFiles, HostFileWithoutOwnerWriteBitIsReadOnly) {
  const ScratchDir dir("ro");
  const std::string path = (dir / "ro.exe").string();
  ASSERT_TRUE(write_file(path, std::string("MZ")));
  PosixFiles files;
  chmod(path.c_str(), 0444);
  // Root may write to a 0444 file, so under root only a look at the mode bits themselves gives
  // false here.
  EXPECT_FALSE(files.open_read(path)->owner_writable());
  chmod(path.c_str(), 0644);
  EXPECT_TRUE(files.open_read(path)->owner_writable());
}

// The host's own file pointer must take every 32-bit offset, also those
// past 2 GiB that a signed 32-bit offset cannot hold.
TEST(EmulatedPcFiles, HostFileSeeksAnywhereAndReadsNothingPastTheEnd) {
  const ScratchDir dir("seek");
  const std::string path = (dir / "big.exe").string();
  ASSERT_TRUE(write_file(path, std::string("MZ")));
  PosixFiles files;
  std::unique_ptr<HostFile> file = files.open_read(path);
  ASSERT_NE(file, nullptr);
  uint8_t byte = 0;
  // The largest signed 32-bit offset, the first one beyond it and the largest a DOS seek can ask
  // for. The file has 2 bytes, so each seek lands past the end, succeeds, and the read then gets 0
  // bytes.
  for (uint64_t offset : {0x7FFFFFFFull, 0x80000000ull, 0xFFFFFFFFull}) {
    EXPECT_TRUE(file->seek(offset)) << offset;
    EXPECT_EQ(file->read(&byte, 1), 0) << offset;
  }
  ASSERT_TRUE(file->seek(1));
  EXPECT_EQ(file->read(&byte, 1), 1);
  EXPECT_EQ(byte, 'Z');
}

struct NameCase {
  const char *dos_path;
  bool opens;
};

TEST(EmulatedPcFiles, DosNamesOverHostDirectories) {
  PcSetup setup;
  setup.cwd = "/work/apps";
  setup.env["KVNX_DRIVE_D"] = "/data";
  setup.files.add("/work/apps/payroll.exe", "p")
      .add("/work/apps/sub/Inv.Exe", "i")
      .add("/work/top.exe", "t")
      .add("/data/dd.exe", "d")
      .add("/etc/host.exe", "h")
      .add("/work/apps/LONGERNAME.EXEC", "l")
      .add("/work/apps/noext", "n")
      .add("/work/apps/sub/B", "b");
  // C:'s root is the host root, so the current directory is C:\WORK\APPS and "..\TOP.EXE" means
  // /work/top.exe. Several refused names have a near match on purpose: "D:\..\WORK\TOP.EXE" would
  // find /work/top.exe if ".." could leave /data, and LONGERNA.EXE is what an 8.3 cut would make
  // of LONGERNAME.EXEC.
  const NameCase cases[] = {
      {"PAYROLL.EXE", true},        // letter case does not matter
      {"payroll.exe", true},        //
      {"SUB\\INV.EXE", true},       // backslash
      {"sub/inv.exe", true},        // and solidus
      {".\\SUB\\.\\INV.EXE", true}, // "."
      {"..\\TOP.EXE", true},        // ".."
      {"SUB\\..\\PAYROLL.EXE", true},
      {"\\WORK\\TOP.EXE", true}, // C:'s root is the host root
      {"C:\\ETC\\HOST.EXE", true},
      {"C:PAYROLL.EXE", true}, // C: alone: its current directory
      {"D:\\DD.EXE", true},    // a mapped drive
      {"D:DD.EXE", true},      // another drive's current dir: its root
      {"d:dd.exe", true},
      {"E:\\DD.EXE", false},            // not mapped
      {"D:\\..\\WORK\\TOP.EXE", false}, // not above a drive's root
      {"LONGERNAME.EXEC", true},        // no 8.3 cut
      {"LONGERNA.EXE", false},
      {"PAYROLL.EX", false},
      {"1:\\X", false},
      {"NOEXT.", true}, // a final full stop: no extension
      {"SUB.\\B.", true},
      {".\\NOEXT.", true},
      {"NOEXT", true},
      {"NOEXT..", false}, // as DOS: more than the one full stop
      {"NOEXT.EXE.", false},
      {"PAYROLL.EXE.", false},
  };
  PcRig rig(std::move(setup));
  for (const NameCase &c : cases) {
    uint16_t handle = 0;
    bool ok = rig.pc().dos_open(c.dos_path, 0x00, handle);
    EXPECT_EQ(ok, c.opens) << c.dos_path;
    // More names in the table open than the 15 handles a PC can give out, so without this close
    // the later ones would fail for lack of a handle.
    if (ok)
      rig.pc().dos_close(handle);
  }
}

// A name stands for one entry, spelt as its directory stores it: on a
// volume that ignores letter case every spelling opens the file, and the
// path DOS gives back must still be the one the volume keeps; on one that
// keeps case, twins differing only in case stay two files.
TEST(EmulatedPcFiles, DosNamesLeadToTheSpellingTheDirectoryStores) {
  struct Lookup {
    const char *dos_path;
    const char *host_path;
  };
  MemoryFiles fat;
  fat.ignore_letter_case()
      .add("/work/esto.exe", "e")
      .add("/work/Sub/Tm.Exe", "t")
      .add("/work/2024", "n");
  MemoryFiles twins;
  twins.add("/work/ESTO.EXE", "E").add("/work/esto.exe", "e");
  const struct {
    MemoryFiles &files;
    std::vector<Lookup> lookups;
  } volumes[] = {
      {fat,
       {{"ESTO.EXE", "/work/esto.exe"},
        {"Esto.Exe", "/work/esto.exe"},
        {"esto.exe", "/work/esto.exe"},
        {"SUB\\TM.EXE", "/work/Sub/Tm.Exe"},
        {"2024", "/work/2024"},
        {"NONE.EXE", "/work/NONE.EXE"}}},
      {twins,
       {{"ESTO.EXE", "/work/ESTO.EXE"},
        {"esto.exe", "/work/esto.exe"},
        {"Esto.exe", "/work/ESTO.EXE"}}},
  };
  DriveMap map;
  map.roots['C' - 'A'] = "/";
  map.start_dir = "/work";
  for (const auto &volume : volumes)
    for (const Lookup &l : volume.lookups)
      EXPECT_EQ(resolve_dos_path(l.dos_path, map, volume.files), l.host_path)
          << l.dos_path;
}

TEST(EmulatedPcFiles, DriveCCanBeMappedAndAUnusableDriveIsRefused) {
  PcSetup setup;
  setup.env["KVNX_DRIVE_C"] = "/data";
  setup.files.add("/data/ROOT.EXE", "r");
  PcRig rig(std::move(setup));
  EXPECT_TRUE(opens(rig, "\\ROOT.EXE"));

  PcSetup bad;
  // No file or directory of that name is in the setup. The empty trace checked below shows that
  // the refusal comes before the program has called a service.
  bad.env["KVNX_DRIVE_D"] = "/nowhere";
  PcRun run = run_program(std::move(bad));
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.stderr_text.find("KVNX_DRIVE_D"), std::string::npos);
  EXPECT_TRUE(run.trace.empty());
}

TEST(EmulatedPcFiles, ReadsAreShortOnlyAtTheEndAndSeeksAlwaysSucceed) {
  std::vector<uint8_t> bytes(70000);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = uint8_t(i * 7);
  PcSetup setup;
  setup.files.add("/work/BIG.EXE", bytes);
  PcRig rig(std::move(setup));
  Pc &pc = rig.pc();
  uint16_t h = 0, got = 0;
  ASSERT_TRUE(pc.dos_open("BIG.EXE", 0xA0, h));
  uint8_t head[34];
  ASSERT_TRUE(pc.dos_read(h, 34, head, got));
  EXPECT_EQ(got, 34);
  EXPECT_EQ(head[33], uint8_t(33 * 7));
  ASSERT_TRUE(pc.dos_seek(h, 69990));
  ASSERT_TRUE(pc.dos_read_far(h, 0xFFF0, FarPtr{0xFFFC, 0x1000}, got));
  EXPECT_EQ(got, 10);
  EXPECT_EQ(pc.peek(FarPtr{0xFFFC, 0x1000}), uint8_t(69990 * 7));
  EXPECT_EQ(pc.peek(FarPtr{0x0000, 0x1000}), uint8_t(69994 * 7))
      << "a far read wraps inside its segment";
  pc.poke(FarPtr{10, 0x2000}, 0xEE);
  ASSERT_TRUE(pc.dos_seek(h, 69990));
  ASSERT_TRUE(pc.dos_read_far(h, 0x100, FarPtr{0, 0x2000}, got));
  EXPECT_EQ(got, 10);
  EXPECT_EQ(pc.peek(FarPtr{9, 0x2000}), uint8_t(69999 * 7));
  EXPECT_EQ(pc.peek(FarPtr{10, 0x2000}), 0xEE)
      << "a read in place leaves the bytes past those delivered";
  EXPECT_TRUE(pc.dos_seek(h, 0xFFFFFFFF));
  ASSERT_TRUE(pc.dos_read(h, 16, head, got));
  EXPECT_EQ(got, 0);
  EXPECT_FALSE(pc.dos_read(9, 16, head, got)) << "not an open handle";
  EXPECT_FALSE(pc.dos_seek(9, 0));
}

// A file that says it had `opened` bytes when it was opened, whatever it
// holds now.
class SizedFile final : public HostFile {
public:
  SizedFile(const std::vector<uint8_t> &bytes, uint64_t opened)
      : inner_(std::make_shared<const std::vector<uint8_t>>(bytes), LocalTime{},
               true),
        opened_(opened) {}
  long read(uint8_t *dest, size_t bytes) override {
    return inner_.read(dest, bytes);
  }
  bool seek(uint64_t offset) override { return inner_.seek(offset); }
  uint64_t opened_size() const override { return opened_; }
  LocalTime modified() const override { return {}; }
  bool owner_writable() const override { return true; }

private:
  BytesFile inner_;
  uint64_t opened_;
};

TEST(EmulatedPcFiles, AFileReadWholeIsReadToItsEndOrTheLimit) {
  struct Case {
    size_t bytes;
    uint64_t opened; // the size it had when opened; 0: not known
    size_t limit;
  };
  const Case cases[] = {
      {1000, 1000, 1u << 20},   // as opened: one read
      {200000, 1000, 1u << 20}, // grown since: the room grows too
      {200000, 0, 1u << 20},    // no size known
      {200000, 200000, 150000}, // cut at the limit
      {150000, 0, 150000},      // exactly the limit
      {0, 0, 1u << 20},         // empty
      {5000, 9000, 1u << 20},   // shrunk since
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> bytes(c.bytes);
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = uint8_t(i * 13 + i / 256);
    SizedFile file(bytes, c.opened);
    FileBytes read;
    ASSERT_TRUE(read_bytes_up_to(file, c.limit, read));
    const size_t wanted = c.bytes < c.limit ? c.bytes : c.limit;
    const std::span<const uint8_t> got = read.bytes();
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin(),
                           bytes.begin() + wanted) &&
                got.size() == wanted)
        << c.bytes << " bytes opened as " << c.opened << ", limit " << c.limit
        << ": " << got.size() << " read";
  }
}

// A host time and the two packed DOS words expected for it. The date is (year - 1980) << 9 | month
// << 5 | day: 25 March 1990 gives 1400h + 60h + 19h = 1479h. The time is hours << 11 | minutes <<
// 5 | seconds / 2, so 23:59:58 gives B800h + 760h + 1Dh = BF7Dh.
struct StampCase {
  int64_t mtime; // seconds since 1970, UTC
  uint16_t date;
  uint16_t time;
};

TEST(EmulatedPcFiles, FileTimeIsTheLocalModificationTimeClampedToDosRange) {
  setenv("TZ", "UTC0", 1);
  tzset();
  const StampCase cases[] = {
      {638366400, 0x1479, 0x6000},  // 25 March 1990 12:00:00
      {638366401, 0x1479, 0x6000},  // odd seconds are halved down
      {0, 0x0021, 0x0000},          // 1970: 1 January 1980 00:00:00
      {4354819200, 0xFF9F, 0xBF7D}, // 2108: 31 December 2107 23:59:58
  };
  for (const StampCase &c : cases) {
    PcSetup setup;
    setup.files.add("/work/T.EXE", "t", c.mtime);
    PcRig rig(std::move(setup));
    uint16_t h = 0, date = 0, time = 0;
    ASSERT_TRUE(rig.pc().dos_open("T.EXE", 0, h));
    ASSERT_TRUE(rig.pc().dos_filetime(h, date, time));
    EXPECT_EQ(date, c.date) << c.mtime;
    EXPECT_EQ(time, c.time) << c.mtime;
  }
  // POSIX counts zone offsets westwards, so CET-1 lies one hour east of UTC and 12:00 UTC becomes
  // 13:00, 13 << 11 = 6800h.
  setenv("TZ", "CET-1", 1); // the local zone counts
  tzset();
  PcSetup setup;
  setup.files.add("/work/T.EXE", "t", 638366400);
  PcRig rig(std::move(setup));
  uint16_t h = 0, date = 0, time = 0;
  ASSERT_TRUE(rig.pc().dos_open("T.EXE", 0, h));
  ASSERT_TRUE(rig.pc().dos_filetime(h, date, time));
  EXPECT_EQ(time, 0x6800); // 13:00
  EXPECT_FALSE(rig.pc().dos_filetime(7, date, time));
  // The environment belongs to the whole process, so a zone left set would shift the file times of
  // later tests.
  unsetenv("TZ");
  tzset();
}

} // namespace
