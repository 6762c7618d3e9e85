// Files named for what they are: the real programs of ../shared by the
// marks of their run-time libraries, second headers and packers' marks on
// small made-up files, and the note after a run that follows from them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string.h>

#include "formats/program_kind.h"
#include "tests/fixtures/clipper_fixture.h"
#include "tests/fixtures/lzexe_fixture.h"
#include "tests/support/file_contents.h"

namespace {

namespace fs = std::filesystem;
// Parent of the corpus folder, so that table paths beginning with corpus/ and near-misses/ both
// resolve from here. KVNX_CORPUS_DIR must not end in a slash: parent_path() would then just drop
// the slash and stay inside the corpus folder.
const fs::path shared_dir = fs::path(KVNX_CORPUS_DIR).parent_path();

struct RealFile {
  const char *path; // under ../shared
  FileKind kind;
  // Null has to be matched by a null from packer_word; an empty string would not do, since
  // EXPECT_STREQ holds null and "" to be different.
  const char *packer; // null for none
  const char *label;
};

TEST(ProgramKind, RealFilesAreNamedForWhatTheyAre) {
  // The near-misses folder answers for the whole shared tree; the corpus files are not looked for
  // separately before the table is run.
  if (!fs::is_directory(shared_dir / "near-misses"))
    GTEST_SKIP() << "the real programs are not here: " << shared_dir;
  // Packed and unpacked programs share this label: for the lz91 rows it names the program inside,
  // and the packing shows in the packer column alone.
  const char *const summer87 = "a Clipper Summer '87 program";
  // PRINTER.EXE and AVISO.EXE have the same kind, so the label is what tells 5.2d from 5.3 here.
  const RealFile files[] = {
      {"corpus/TM.EXE", FileKind::summer87, nullptr, summer87},
      {"corpus/SCCV.EXE", FileKind::summer87, nullptr, summer87},
      {"corpus/CVTEABE.EXE", FileKind::summer87, nullptr, summer87},
      {"corpus/ESTO.EXE", FileKind::summer87, nullptr, summer87},
      {"corpus/G900/SERIE900.EXE", FileKind::summer87, nullptr, summer87},
      {"corpus/G900/G91CADA.OVL", FileKind::not_mz, nullptr,
       "a file that is not a DOS program"},
      {"corpus/MC3ETQ/FIG2SHP.EXE", FileKind::summer87, "lz91", summer87},
      {"corpus/MC3ETQ/FIGSEP.EXE", FileKind::summer87, "lz91", summer87},
      {"corpus/MC3ETQ/MC3EDT.EXE", FileKind::summer87, "lz91", summer87},
      {"corpus/MC3ETQ/MC3ETQ.EXE", FileKind::summer87, "lz91", summer87},
      {"corpus/MC3ETQ/MC3SEL.EXE", FileKind::summer87, "lz91", summer87},
      {"corpus/MC3ETQ/SHP2FIG.EXE", FileKind::summer87, "lz91", summer87},
      {"near-misses/PRINTER.EXE", FileKind::clipper5, nullptr,
       "a Clipper 5.2d program"},
      {"near-misses/AVISO.EXE", FileKind::clipper5, nullptr,
       "a Clipper 5.3 program"},
      {"near-misses/SIMULADOR.EXE", FileKind::windows, nullptr,
       "a Windows program (PE)"},
  };
  for (const RealFile &f : files) {
    // The classifier gets the bytes and no file name, so the .OVL row is judged by its content and
    // not by its extension.
    const ProgramKind found = program_kind(file_bytes(shared_dir / f.path));
    EXPECT_EQ(found.kind, f.kind) << f.path;
    const char *packer = packer_word(found.packer);
    EXPECT_STREQ(packer, f.packer) << f.path;
    EXPECT_EQ(found.label, f.label) << f.path;
  }
}

// Works on its own copy and returns it, so calls can be nested to lay several marks into one file.
// Bytes outside the text keep their values, and no terminating NUL is added: with_text({}, 0, "MZ
// is not enough?") gives a file of exactly 17 bytes.
std::vector<uint8_t> with_text(std::vector<uint8_t> bytes, size_t at,
                               const std::string &text) {
  // Grows the file with zeros when the text would run past its end, and never shortens it. Without
  // this the memcpy below would write outside the vector.
  if (bytes.size() < at + text.size())
    bytes.resize(at + text.size(), 0);
  memcpy(bytes.data() + at, text.data(), text.size());
  return bytes;
}

// Clipper 5 symbol table entries end to end at `at`: each name NUL-padded
// to 11 bytes, a scope byte and a far pointer.
std::vector<uint8_t> with_entries(std::vector<uint8_t> bytes, size_t at,
                                  const std::vector<std::string> &names) {
  for (const std::string &name : names) {
    std::string entry = name;
    // Pads a short name and would cut a longer one. The longest used here, CLIPINIT$, has 9
    // characters and so keeps two NULs.
    entry.resize(11, '\0');
    // The length 5 is needed because the third byte is NUL and would end a plain literal after two
    // characters. The bytes are scope 02h, then the far pointer 1234:0010 in little-endian order.
    entry += std::string("\x02\x10\x00\x34\x12", 5);
    bytes = with_text(bytes, at, entry);
    // 11 + 1 + 4 bytes make one entry. A table begun at 208h has its names at 208h, 218h, 228h and
    // 238h, which are off the 16-byte boundaries; one of the made-up cases relies on that.
    at += 16;
  }
  return bytes;
}

// An MZ header of 2 paragraphs and some code: no kind of its own.
std::vector<uint8_t> plain_mz() {
  std::vector<uint8_t> bytes(0x400, 0x90);
  // Clears the header fields not set below, which would otherwise read as 9090h. Relocation count,
  // CS and IP are therefore 0, and so is the word at 3Ch.
  memset(bytes.data(), 0, 0x40);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  // 2 pages of 512 bytes are the 400h bytes of the vector; the zero left at 02h means that the
  // last page is full.
  bytes[0x04] = 2;    // pages
  // 2 × 16 bytes, so the program image starts at 20h, and its first 20h bytes are zeros from the
  // memset.
  bytes[0x08] = 2;    // header paragraphs
  bytes[0x18] = 0x1C; // relocations at 1Ch
  return bytes;
}

// A second header at 80h, as a Windows linker lays one out.
std::vector<uint8_t> second_header(const std::string &mark) {
  std::vector<uint8_t> bytes = plain_mz();
  // Moves the relocation table past 3Ch. With plain_mz's 1Ch the word at 3Ch could belong to a
  // relocation and would not have to point to a second header.
  bytes[0x18] = 0x40;
  // Low byte of the 32-bit offset of the second header; the three bytes above it are already 0, so
  // it reads as 80h.
  bytes[0x3C] = 0x80;
  return with_text(bytes, 0x80, mark);
}

struct MadeCase {
  // More than a text for failures: the test expects merged_table to be true exactly when this
  // begins with "a Clipper 5 table". Renaming a case can therefore change what is expected of it.
  const char *what;
  std::vector<uint8_t> bytes;
  FileKind kind;
  const char *packer;
  const char *label;
};

// Many rows come in pairs on either side of a limit: two library marks make a Summer '87 program
// and one does not, four table entries are enough and two are not, and STATICS$ with INIT$ counts
// in a table but not as loose text.
std::vector<MadeCase> made_cases() {
  fixture::LzexeStream broken;
  broken.literal('A');
  // Copies from 5 bytes back when a single byte has been put out, so the stream cannot be
  // unpacked. The file must still be named as LZEXE 0.91 by its header mark.
  broken.short_copy(5, 2);
  broken.end();
  fixture::LzexeFile broken_file;
  broken_file.stream = broken.bytes();
  std::vector<uint8_t> relocations_at_3c = plain_mz();
  relocations_at_3c[0x3C] = 0x80; // a relocation, not a second header
  relocations_at_3c = with_text(relocations_at_3c, 0x80, "PE\0\0");
  // Placed in clear beside a UPX! mark that would by itself give "upx". The library wins: the kind
  // is summer87 and no packer is reported.
  const std::string library =
      "<startup>...SAVE SCREEEN...UNDEF_ERRO...Error in =Fnnn file handles";
  // In the EXEPACK row IP becomes 12h while CS stays 0, so the entry point lies at 20h + 12h = 32h
  // in the file and "RB" at 30h stands just before it. UPX on a PE file keeps the Windows label
  // yet still reports the packer; the packer supplies the label where the kind is other.
  return {
      {"empty file",
       {},
       FileKind::not_mz,
       nullptr,
       "a file that is not a DOS program"},
      {"text", with_text({}, 0, "MZ is not enough?"), FileKind::other, nullptr,
       "a DOS program of another kind"},
      {"the fixture program", fixture::build({}).bytes, FileKind::other,
       nullptr, "a DOS program of another kind"},
      {"PE", second_header(std::string("PE\0\0", 4)), FileKind::windows,
       nullptr, "a Windows program (PE)"},
      {"NE", second_header("NE"), FileKind::windows, nullptr,
       "a Windows program (NE)"},
      {"LE", second_header("LE"), FileKind::windows, nullptr,
       "a 32-bit program (LE)"},
      {"LX", second_header("LX"), FileKind::windows, nullptr,
       "a 32-bit program (LX)"},
      {"a second header's mark where relocations stand", relocations_at_3c,
       FileKind::other, nullptr, "a DOS program of another kind"},
      {"Summer '87: two of the library's marks",
       with_text(plain_mz(), 0x200, "<startup> UNDEF_ERRO"), FileKind::summer87,
       nullptr, "a Clipper Summer '87 program"},
      {"one mark alone", with_text(plain_mz(), 0x200, "<startup>"),
       FileKind::other, nullptr, "a DOS program of another kind"},
      {"Clipper 5 banner",
       with_text(plain_mz(), 0x200, "Clipper (R) 5.01 Intl."),
       FileKind::clipper5, nullptr, "a Clipper 5.01 program"},
      {"Clipper 5 error system without a banner",
       with_text(plain_mz(), 0x200, "CLIPINIT$ STATICS$"), FileKind::clipper5,
       nullptr, "a Clipper 5 program"},
      {"FoxBASE: its name beside its interpreter's messages",
       with_text(plain_mz(), 0x200, "FoxBASE+ ... Unrecognized command verb"),
       FileKind::foxbase, nullptr, "a FoxBASE program"},
      {"a C utility with Fox Software's copyright",
       with_text(plain_mz(), 0x200,
                 "Turbo C - Copyright (c) 1988 Borland Intl. ... (C) 1987 "
                 "Fox Software, FoxBASE+ utility"),
       FileKind::other, nullptr, "a DOS program of another kind"},
      {"a Clipper 5 table of its compiler's entries",
       with_entries(plain_mz(), 0x200, {"MAIN", "STATICS$", "INIT$", "QOUT"}),
       FileKind::clipper5, nullptr, "a Clipper 5 program"},
      {"a Clipper 5 table with CLIPINIT$ alone",
       with_entries(plain_mz(), 0x208, {"PRINTER", "QOUT", "CLIPINIT$", "X"}),
       FileKind::clipper5, nullptr, "a Clipper 5 program"},
      {"STATICS$ and INIT$ apart, in no table",
       with_text(with_text(plain_mz(), 0x200, "STATICS$"), 0x300, "INIT$"),
       FileKind::other, nullptr, "a DOS program of another kind"},
      {"a table too short to tell",
       with_entries(plain_mz(), 0x200, {"STATICS$", "INIT$"}), FileKind::other,
       nullptr, "a DOS program of another kind"},
      {"PKLITE", with_text(plain_mz(), 0x1E, "PKLITE Copr. 1990"),
       FileKind::other, "pklite", "a program packed with PKLITE"},
      {"DIET",
       with_text(plain_mz(), 0x1C,
                 "\x9D\x89"
                 "dlz"),
       FileKind::other, "diet", "a program packed with DIET"},
      {"UPX", with_text(plain_mz(), 0x60, "UPX!"), FileKind::other, "upx",
       "a program packed with UPX"},
      {"EXEPACK", with_text(with_text(plain_mz(), 0x14, "\x12"), 0x30, "RB"),
       FileKind::other, "exepack", "a program packed with EXEPACK"},
      {"EXEPACK's message",
       with_text(plain_mz(), 0x80, "Packed file is corrupt"), FileKind::other,
       "exepack", "a program packed with EXEPACK"},
      {"a packer's mark beside the Summer '87 library",
       with_text(with_text(plain_mz(), 0x60, "UPX!"), 0x200, library),
       FileKind::summer87, nullptr, "a Clipper Summer '87 program"},
      {"UPX on a Windows program",
       with_text(second_header(std::string("PE\0\0", 4)), 0x180, "UPX0"),
       FileKind::windows, "upx", "a Windows program (PE)"},
      {"LZEXE 0.90", with_text(plain_mz(), 0x1C, "LZ09"), FileKind::other,
       "lz90", "a program packed with LZEXE 0.90"},
      {"LZEXE 0.91, broken", fixture::lzexe_file(broken_file), FileKind::other,
       "lz91", "a program packed with LZEXE 0.91"},
  };
}

TEST(ProgramKind, HeadersAndMarksOfMadeUpFiles) {
  for (const MadeCase &c : made_cases()) {
    const ProgramKind found = program_kind(c.bytes);
    // Compares the words instead of the enum values, so that a failure prints readable names.
    EXPECT_STREQ(kind_word(found.kind), kind_word(c.kind)) << c.what;
    EXPECT_STREQ(packer_word(found.packer), c.packer) << c.what;
    EXPECT_EQ(found.label, c.label) << c.what;
    // The table merged by a Clipper 5 linker is said only where found.
    EXPECT_EQ(found.merged_table,
              std::string(c.what).rfind("a Clipper 5 table", 0) == 0)
        << c.what;
  }
}

// A Clipper 5 program packed with LZEXE 0.91 is named for the program
// inside, as is a Summer '87 one.
std::vector<uint8_t> packed_text(const std::string &text) {
  // Each character is written as a plain byte, so the unpacked image is the text itself.
  fixture::LzexeStream s;
  for (char c : text)
    s.literal(uint8_t(c));
  // Without the end code the unpacker refuses the stream as ending early, and the program inside
  // could not be named.
  s.end();
  fixture::LzexeFile file;
  file.stream = s.bytes();
  return fixture::lzexe_file(file);
}

struct NoteCase {
  const char *what;
  std::vector<uint8_t> bytes;
  // Decides, along with the bytes, whether there is a note: the same Clipper 5 file gets one after
  // an error and an empty string after a run without one.
  NoteContext context;
  const char *note;
};

TEST(ProgramNote, SaysWhatTheFileIsAndWhatToDo) {
  // The first member is unpacking, the second ended_in_error. They are set by position, so
  // swapping them would still compile and quietly change the cases.
  const NoteContext error{false, true}, fine{false, false};
  const NoteContext unpacking_error{true, true}, unpacking_fine{true, false};
  const std::vector<uint8_t> clipper5 =
      with_text(plain_mz(), 0x200, "Clipper (R) 5.3 Intl.");
  // Used with unpacking off and on: off, the note offers to unpack even though the run had no
  // error; on, the program inside is one that can be read, and the note is empty.
  const std::vector<uint8_t> packed_summer87 =
      packed_text("MZ <startup> SAVE SCREEEN");
  fixture::LzexeStream broken;
  // The very first step copies from 1 back into an empty output. The refusal comes at this step,
  // so the stream needs no end code.
  broken.short_copy(1, 2);
  fixture::LzexeFile broken_file;
  broken_file.stream = broken.bytes();
  // AVISO.EXE is just the name handed in for display, whatever the bytes are. The broken LZEXE row
  // expects the unpacker's own reason inside the note, so a change to that wording has to be made
  // here too. PKlite is accepted in this spelling as well as in capitals.
  const NoteCase cases[] = {
      {"Clipper 5 after an error", clipper5, error,
       "AVISO.EXE is a Clipper 5.3 program; Korvanex reads Summer '87 "
       "programs"},
      {"Clipper 5 after a run without error", clipper5, fine, ""},
      {"Windows", second_header("NE"), error,
       "AVISO.EXE is a Windows program (NE); Korvanex reads Summer '87 "
       "programs"},
      {"LZEXE 0.91, not unpacked", packed_summer87, fine,
       "AVISO.EXE is packed with LZEXE 0.91; KVNX_UNPACK=on analyses the "
       "program inside"},
      {"LZEXE 0.91, unpacked", packed_summer87, unpacking_fine, ""},
      {"LZEXE 0.91 holding Clipper 5, unpacked",
       packed_text("MZ Clipper (R) 5.2e"), unpacking_error,
       "AVISO.EXE is a Clipper 5.2e program (packed with LZEXE 0.91); "
       "Korvanex reads Summer '87 programs"},
      {"LZEXE 0.91, broken", fixture::lzexe_file(broken_file), unpacking_error,
       "AVISO.EXE is packed with LZEXE 0.91, but cannot be unpacked: the "
       "packed data copies from before the start of the program"},
      {"LZEXE 0.90", with_text(plain_mz(), 0x1C, "LZ09"), unpacking_error,
       "AVISO.EXE is packed with LZEXE 0.90, which Korvanex does not "
       "unpack; unpack it first"},
      {"PKLITE", with_text(plain_mz(), 0x1E, "PKlite"), error,
       "AVISO.EXE is packed with PKLITE; unpack it first"},
      {"a program of no known kind", plain_mz(), error, ""},
      {"not an MZ file", with_text({}, 0, "letter"), error, ""},
  };
  for (const NoteCase &c : cases)
    EXPECT_EQ(program_note(c.bytes, "AVISO.EXE", c.context), c.note) << c.what;
  // The third member replaces "KVNX_UNPACK=on" as the way to unpack named in the note. The rest of
  // the sentence is the same as in the row without an error.
  NoteContext page{false, true, "the Unpack box"};
  EXPECT_EQ(program_note(packed_summer87, "A.EXE", page),
            "A.EXE is packed with LZEXE 0.91; the Unpack box analyses the "
            "program inside");
}

} // namespace
