// The marks that name a file. Summer '87 programs carry the run-time
// library's own strings: the name of the start-up procedure in a call
// trace, the misspelt "SAVE SCREEEN", the ten-character symbol UNDEF_ERRO
// and the complaint about the CLIPPER variable's F setting; any two of them
// name the program, so that a library revision without one still counts.
// Clipper 5 programs carry their compiler's banner, "Clipper (R) 5.3", or
// the strings of their own error system, or a symbol table of their
// compiler's own entries. FoxBASE programs name their product beside their
// interpreter's messages. Windows and 32-bit programs have
// a second header past the MZ one. Packers leave a mark in the header or
// the unpacking code they put in front of the program.
#include "formats/program_kind.h"

#include <string.h>

#include <algorithm>
#include <string_view>

#include "formats/lzexe.h"

namespace {

using Bytes = std::span<const uint8_t>;

std::string_view text_of(Bytes bytes) {
  return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

// Bytes that fill a program's symbol tables and much of its data: names in
// capitals, digits, underscores, blanks and zeros.
bool is_common(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ' ' || c == '\0';
}

// Where `mark` first stands in `text`, or npos. The search goes from one
// place of the mark's first uncommon byte to the next (a whole file is
// mostly tables and code, where such a byte is rare), and compares the
// mark there; a mark of common bytes only is looked for by its last, as
// names in a table share their first letters far more than their last.
size_t find_mark(std::string_view text, std::string_view mark) {
  if (mark.empty() || mark.size() > text.size())
    return mark.empty() ? 0 : std::string_view::npos;
  size_t anchor = 0;
  while (anchor < mark.size() && is_common(mark[anchor]))
    ++anchor;
  if (anchor == mark.size())
    anchor = mark.size() - 1;
  const char *const begin = text.data();
  const char *const last_start = begin + (text.size() - mark.size());
  const char *from = begin + anchor;
  const char *const end = last_start + anchor + 1;
  while (from < end) {
    const void *hit = memchr(from, mark[anchor], size_t(end - from));
    if (!hit)
      break;
    const char *start = static_cast<const char *>(hit) - anchor;
    if (memcmp(start, mark.data(), mark.size()) == 0)
      return size_t(start - begin);
    from = static_cast<const char *>(hit) + 1;
  }
  return std::string_view::npos;
}

bool contains(Bytes bytes, std::string_view mark) {
  return find_mark(text_of(bytes), mark) != std::string_view::npos;
}

// Whether at least `wanted` of the marks stand in the bytes; the search
// ends as soon as they are found.
bool marks_found(Bytes bytes, std::initializer_list<std::string_view> marks,
                 size_t wanted) {
  size_t found = 0;
  for (std::string_view mark : marks)
    if (contains(bytes, mark) && ++found == wanted)
      return true;
  return false;
}

// A mark looked for by one byte of it, at `anchor`, that it shares with
// the other marks of its group. Where `stands` is set, a place holds the
// mark only where it also says so of the place of the mark's last byte.
struct Mark {
  std::string_view text;
  size_t anchor;
  bool (*stands)(Bytes file, size_t last) = nullptr;
};

// Marks that share their anchor byte, looked for together: one pass of
// memchr over the file finds the first place of each, as a search of its
// own would, where a file that holds none of them would be read once for
// each. The pass goes only as far as the question asked needs, and the
// next question takes it on from there.
class MarkGroup {
public:
  static constexpr size_t most_marks = 4;

  MarkGroup(Bytes file, std::span<const Mark> marks)
      : file_(file), marks_(marks), byte_(marks[0].text[marks[0].anchor]) {
    next_ = std::string_view::npos;
    for (size_t i = 0; i < marks.size(); ++i) {
      first_[i] = std::string_view::npos;
      const Mark &mark = marks[i];
      if (mark.text.size() > file.size())
        continue;
      next_ = std::min(next_, mark.anchor);
      end_ = std::max(end_, file.size() - mark.text.size() + mark.anchor + 1);
    }
  }

  // Where the group's mark `i` first stands, or npos.
  size_t first(size_t i) {
    const char *const begin = reinterpret_cast<const char *>(file_.data());
    while (first_[i] == std::string_view::npos && next_ < end_) {
      const void *hit = memchr(begin + next_, byte_, end_ - next_);
      if (!hit) {
        next_ = end_;
        break;
      }
      const size_t at = size_t(static_cast<const char *>(hit) - begin);
      look_at(at);
      next_ = at + 1;
    }
    return first_[i];
  }

  bool found(size_t i) { return first(i) != std::string_view::npos; }

private:
  // The marks not found yet that stand with their anchor at `at`.
  void look_at(size_t at) {
    for (size_t i = 0; i < marks_.size(); ++i) {
      const Mark &mark = marks_[i];
      if (first_[i] != std::string_view::npos || at < mark.anchor)
        continue;
      const size_t start = at - mark.anchor;
      // Most places of the byte hold none of the marks: their first bytes
      // tell, without a call.
      if (start + mark.text.size() > file_.size() ||
          file_[start] != uint8_t(mark.text[0]) ||
          memcmp(file_.data() + start, mark.text.data(), mark.text.size()) != 0)
        continue;
      if (!mark.stands || mark.stands(file_, start + mark.text.size() - 1))
        first_[i] = start;
    }
  }

  Bytes file_;
  std::span<const Mark> marks_;
  char byte_;
  size_t next_ = 0; // where the pass goes on
  size_t end_ = 0;  // just past the last place any mark's anchor can have
  size_t first_[most_marks];
};

constexpr bool anchored(std::span<const Mark> marks) {
  if (marks.empty() || marks.size() > MarkGroup::most_marks)
    return false;
  for (const Mark &mark : marks)
    if (mark.anchor >= mark.text.size() ||
        mark.text[mark.anchor] != marks[0].text[marks[0].anchor])
      return false;
  return true;
}

uint32_t word_at(Bytes bytes, size_t at) {
  return uint32_t(bytes[at] | bytes[at + 1] << 8);
}

uint32_t dword_at(Bytes bytes, size_t at) {
  return word_at(bytes, at) | word_at(bytes, at + 2) << 16;
}

bool is_mz(Bytes file) {
  return file.size() >= 2 && file[0] == 'M' && file[1] == 'Z';
}

// The second header of a Windows, OS/2 or DOS-extended program: its
// offset at 3Ch, where the relocation table's offset leaves room for it.
std::string second_header(Bytes file) {
  if (file.size() < 0x40 || word_at(file, 0x18) < 0x40)
    return "";
  const uint32_t at = dword_at(file, 0x3C);
  if (at < 0x40 || at > file.size() - 4)
    return "";
  const std::string_view mark = text_of(file.subspan(at, 4));
  if (mark == std::string_view("PE\0\0", 4))
    return "PE";
  for (const char *two : {"NE", "LE", "LX"})
    if (mark.substr(0, 2) == two)
      return two;
  return "";
}

// A symbol table entry of a Clipper 5 program: a name of capitals, digits,
// underscores and dollars, NULs to the end of its 11 bytes, then its scope
// and its far pointer.
constexpr size_t clipper5_entry = 16;
constexpr size_t clipper5_name = 11;

bool is_clipper5_name_byte(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

// The name of the entry at `at`, or "" where none could stand there.
std::string_view clipper5_entry_name(Bytes file, size_t at) {
  if (at + clipper5_entry > file.size())
    return {};
  size_t length = 0;
  while (length < clipper5_name && is_clipper5_name_byte(file[at + length]))
    ++length;
  if (length == 0 || length == clipper5_name)
    return {};
  for (size_t i = length; i < clipper5_name; ++i)
    if (file[at + i] != 0)
      return {};
  return text_of(file.subspan(at, length));
}

// How many entries stand end to end around the one at `at`.
size_t entries_around(Bytes file, size_t at) {
  size_t first = at;
  while (first >= clipper5_entry &&
         !clipper5_entry_name(file, first - clipper5_entry).empty())
    first -= clipper5_entry;
  size_t entries = 0;
  while (!clipper5_entry_name(file, first + entries * clipper5_entry).empty())
    ++entries;
  return entries;
}

// Where the name that ends at `end` begins.
size_t name_start(Bytes file, size_t end) {
  size_t start = end;
  while (start > 0 && end - start < clipper5_name - 1 &&
         is_clipper5_name_byte(file[start - 1]))
    --start;
  return start;
}

// A Clipper 5 program whose run-time library is a file of its own carries
// neither the banner nor the error system's strings, but its linker merged
// the modules' symbol tables into one that holds its compiler's own
// entries, STATICS$ and those whose names end in INIT$: names that no other
// compiler gives, in entries end to end, which no chance string makes.
// `nul` is the place of the NUL after such a name.
bool in_clipper5_table(Bytes file, size_t nul) {
  constexpr size_t least_entries = 4;
  const size_t start = name_start(file, nul);
  return !clipper5_entry_name(file, start).empty() &&
         entries_around(file, start) >= least_entries;
}

constexpr std::string_view clipper_banner = "Clipper (R) ";

// The libraries' marks in three groups of one anchor byte each: the marks
// in capitals by an E, FoxBASE's name among them, the texts by an r, the
// names of the compiler's own entries by their dollar. A file of no known
// kind is read three times for them, not once for each mark.
enum CapitalMark { save_screeen, undef_erro, foxbase };
constexpr Mark capital_marks[] = {
    {"SAVE SCREEEN", 3}, {"UNDEF_ERRO", 3}, {"FoxBASE", 6}};
enum TextMark { startup, handles_error, banner, no_errorblock };
constexpr Mark text_marks[] = {{"<startup>", 4},
                               {"Error in =Fnnn file handles", 1},
                               {"Clipper (R) 5", 6},
                               {"No ERRORBLOCK() for error at", 18}};
enum DollarMark { clipinit, statics, statics_entry, init_entry };
constexpr Mark dollar_marks[] = {
    {"CLIPINIT$", 8},
    {"STATICS$", 7},
    {std::string_view("STATICS$\0", 9), 7, in_clipper5_table},
    {std::string_view("INIT$\0", 6), 4, in_clipper5_table}};
static_assert(anchored(capital_marks) && anchored(text_marks) &&
              anchored(dollar_marks));

// The library marks of one file, each group searched as far as asked.
struct LibraryMarks {
  explicit LibraryMarks(Bytes file)
      : capitals(file, capital_marks), text(file, text_marks),
        dollars(file, dollar_marks) {}
  MarkGroup capitals, text, dollars;
};

// Any two of its four marks name the program, so that a library revision
// without one still counts.
bool summer87_marks(LibraryMarks &marks) {
  int found = int(marks.capitals.found(save_screeen)) +
              int(marks.capitals.found(undef_erro));
  if (found < 2)
    found += int(marks.text.found(startup));
  if (found < 2)
    found += int(marks.text.found(handles_error));
  return found >= 2;
}

// "5.3" from the banner "Clipper (R) 5.3 Intl."; "" where there is none.
std::string clipper5_version(Bytes file, LibraryMarks &marks) {
  const std::string_view text = text_of(file);
  const size_t at = marks.text.first(banner);
  if (at == std::string_view::npos)
    return "";
  std::string version;
  for (size_t i = at + clipper_banner.size();
       i < text.size() && version.size() < 8 && text[i] > ' ' && text[i] < 0x7F;
       ++i)
    version += text[i];
  return version;
}

bool clipper5_table(LibraryMarks &marks) {
  return marks.dollars.found(statics_entry) || marks.dollars.found(init_entry);
}

bool clipper5_marks(Bytes file, LibraryMarks &marks) {
  const int found = int(marks.text.found(no_errorblock)) +
                    int(marks.dollars.found(clipinit)) +
                    int(marks.dollars.found(statics));
  return found >= 2 || (found == 1 && contains(file, "Eval stack fault"));
}

// FoxBASE programs name their product beside the messages of its
// interpreter; a copyright of Fox Software alone is also found in the
// company's utilities written in C.
bool foxbase_marks(Bytes file, LibraryMarks &marks) {
  return marks.capitals.found(foxbase) &&
         marks_found(file,
                     {"Unrecognized command verb", "Variable not found",
                      "Unrecognized phrase/keyword in command"},
                     1);
}

ProgramKind named(FileKind kind, std::string label) {
  ProgramKind result;
  result.kind = kind;
  result.label = std::move(label);
  return result;
}

// The kind of an unpacked file, by its headers and marks alone.
ProgramKind kind_of_program(Bytes file) {
  if (!is_mz(file))
    return named(FileKind::not_mz, "a file that is not a DOS program");
  const std::string second = second_header(file);
  if (second == "PE" || second == "NE")
    return named(FileKind::windows, "a Windows program (" + second + ")");
  if (!second.empty())
    return named(FileKind::windows, "a 32-bit program (" + second + ")");
  LibraryMarks marks(file);
  if (summer87_marks(marks))
    return named(FileKind::summer87, "a Clipper Summer '87 program");
  const std::string version = clipper5_version(file, marks);
  const bool merged = clipper5_table(marks);
  if (!version.empty() || merged || clipper5_marks(file, marks)) {
    ProgramKind found =
        named(FileKind::clipper5, version.empty()
                                      ? "a Clipper 5 program"
                                      : "a Clipper " + version + " program");
    found.merged_table = merged;
    return found;
  }
  if (foxbase_marks(file, marks))
    return named(FileKind::foxbase, "a FoxBASE program");
  return named(FileKind::other, "a DOS program of another kind");
}

Bytes head_of(Bytes file, size_t bytes) {
  return file.first(file.size() < bytes ? file.size() : bytes);
}

// The unpacking code of EXEPACK starts at CS:0 with a block that ends in
// "RB", its entry right after the block, and holds the message it gives
// when the packed data is damaged.
bool exepack_marks(Bytes file) {
  const size_t code = (size_t(word_at(file, 0x08)) + word_at(file, 0x16)) * 16;
  const uint32_t ip = word_at(file, 0x14);
  for (size_t mark : {size_t(0x0E), size_t(0x10)}) {
    const size_t at = code + mark;
    if (ip == mark + 2 && at + 2 <= file.size() && file[at] == 'R' &&
        file[at + 1] == 'B')
      return true;
  }
  return code < file.size() &&
         contains(head_of(file.subspan(code), 0x200), "Packed file is corrupt");
}

Packer packer_of(Bytes file) {
  switch (lzexe_version(file)) {
  case LzexeVersion::v091:
    return Packer::lz91;
  case LzexeVersion::v090:
    return Packer::lz90;
  default:
    break;
  }
  if (!is_mz(file) || file.size() < 0x20)
    return Packer::none;
  const Bytes header = head_of(file, 0x200);
  if (contains(header, "PKLITE") || contains(header, "PKlite"))
    return Packer::pklite;
  if (contains(header, "\x9D\x89"
                       "dlz"))
    return Packer::diet;
  if (contains(head_of(file, 0x2000), "UPX!") ||
      contains(head_of(file, 0x400), "UPX0"))
    return Packer::upx;
  if (exepack_marks(file))
    return Packer::exepack;
  return Packer::none;
}

} // namespace

ProgramKind program_kind(Bytes file) {
  file = head_of(file, kind_bytes_limit);
  const Packer packer = packer_of(file);
  ProgramKind result;
  if (packer == Packer::lz91) {
    const std::shared_ptr<const LzexeUnpacked> inside =
        unpack_lzexe_shared(file);
    if (inside->ok) {
      result = kind_of_program(head_of(inside->file, kind_bytes_limit));
    } else {
      result = named(FileKind::other, "a program packed with LZEXE 0.91");
      result.unpack_problem = inside->problem;
    }
    result.packer = packer;
    return result;
  }
  result = kind_of_program(file);
  // Packed code shows no library strings in the clear: beside them a
  // packer's mark is taken for chance.
  if (result.kind == FileKind::summer87)
    return result;
  result.packer = packer;
  if (packer != Packer::none && result.kind == FileKind::other)
    result.label = std::string("a program packed with ") + packer_name(packer);
  return result;
}

const char *kind_word(FileKind kind) {
  switch (kind) {
  case FileKind::summer87:
    return "summer87";
  case FileKind::clipper5:
    return "clipper5";
  case FileKind::foxbase:
    return "foxbase";
  case FileKind::windows:
    return "windows";
  case FileKind::not_mz:
    return "not-mz";
  default:
    return "other";
  }
}

const char *packer_word(Packer packer) {
  switch (packer) {
  case Packer::lz90:
    return "lz90";
  case Packer::lz91:
    return "lz91";
  case Packer::pklite:
    return "pklite";
  case Packer::exepack:
    return "exepack";
  case Packer::diet:
    return "diet";
  case Packer::upx:
    return "upx";
  default:
    return nullptr;
  }
}

const char *packer_name(Packer packer) {
  switch (packer) {
  case Packer::lz90:
    return "LZEXE 0.90";
  case Packer::lz91:
    return "LZEXE 0.91";
  case Packer::pklite:
    return "PKLITE";
  case Packer::exepack:
    return "EXEPACK";
  case Packer::diet:
    return "DIET";
  case Packer::upx:
    return "UPX";
  default:
    return "";
  }
}

bool is_other_compiler(FileKind kind) {
  return kind == FileKind::clipper5 || kind == FileKind::foxbase ||
         kind == FileKind::windows;
}

std::string program_note(Bytes file, const std::string &name,
                         const NoteContext &context) {
  const ProgramKind found = program_kind(file);
  if (found.packer == Packer::lz91 && !context.unpacking)
    return name + " is packed with LZEXE 0.91; " + context.unpack_switch +
           " analyses the program inside";
  if (found.packer == Packer::lz91 && !found.unpack_problem.empty())
    return name + " is packed with LZEXE 0.91, but cannot be unpacked: " +
           found.unpack_problem;
  if (!context.ended_in_error)
    return "";
  if (is_other_compiler(found.kind))
    return name + " is " + found.label +
           (found.packer == Packer::lz91 ? " (packed with LZEXE 0.91)" : "") +
           "; Korvanex reads Summer '87 programs";
  if (found.packer != Packer::none && found.packer != Packer::lz91)
    return name + " is packed with " + packer_name(found.packer) +
           (found.packer == Packer::lz90 ? ", which Korvanex does not unpack"
                                         : "") +
           "; unpack it first";
  return "";
}
