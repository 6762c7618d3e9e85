// What a file is, named from its own bytes: a Clipper Summer '87 program,
// another compiler's program, a Windows program, a packed program, or not
// a DOS program at all. The marks are the headers' own and the strings
// that each run-time library carries; a program packed with LZEXE 0.91 is
// named for the program inside.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <span>
#include <string>

enum class FileKind { summer87, clipper5, foxbase, windows, not_mz, other };
enum class Packer { none, lz90, lz91, pklite, exepack, diet, upx };

struct ProgramKind {
  FileKind kind = FileKind::other;
  Packer packer = Packer::none;
  // For a person: "a Clipper 5.3 program", "a Windows (PE) program".
  std::string label;
  // Packed with LZEXE 0.91 but not to be unpacked: why ("" otherwise).
  std::string unpack_problem;
  // A Clipper 5 program whose symbol table, as its linker merged it, was
  // found: there is nothing left to pack in it.
  bool merged_table = false;
};

// The bytes read to name a file: its marks stand in the load image.
constexpr size_t kind_bytes_limit = 16 * 1024 * 1024;

// Names a file from its first kind_bytes_limit bytes (or all of them).
ProgramKind program_kind(std::span<const uint8_t> file);

// The words of a report: "summer87", "clipper5", "foxbase", "windows",
// "not-mz", "other".
const char *kind_word(FileKind kind);
// "lz90", "lz91", "pklite", "exepack", "diet", "upx"; null for none.
const char *packer_word(Packer packer);
// For a person: "LZEXE 0.91", "PKLITE", "EXEPACK", "DIET", "UPX".
const char *packer_name(Packer packer);

// A kind that Korvanex can tell is not a Summer '87 program.
bool is_other_compiler(FileKind kind);

// How a run saw the file, for the note after it.
struct NoteContext {
  bool unpacking = false;      // packed LZEXE 0.91 programs are unpacked
  bool ended_in_error = false; // the panel showed an error message
  // What the user sets to have them unpacked.
  std::string unpack_switch = "KVNX_UNPACK=on";
};

// The one line for the user after a run on `file`, shown as `name`, or ""
// where the file says nothing the panel does not: "AVISO.EXE is a Clipper
// 5.3 program; Korvanex reads Summer '87 programs". For a packed program,
// what to do about it.
std::string program_note(std::span<const uint8_t> file, const std::string &name,
                         const NoteContext &context);
