// kvnx-report's options and forms over arbitrary names and figures. The
// JSON must parse back, by a strict reader, to every path, message, figure
// and name as written (a byte that is no UTF-8 as the Latin-1 character of
// its value); the CSV must give back every field byte for byte; the table
// must hold no control byte and one line per program, repeat and total;
// and a usage error must be one plain line.
#include "tests/support/report_form_checks.h"

#include <string.h>

#include <algorithm>
#include <iterator>
#include <sstream>

#include "report/output_forms.h"
#include "report/report_options.h"
#include "common/text_forms.h"
#include "tests/support/json_reader.h"

namespace {

// The most of each thing that one input can hold. The counts are read as a byte modulo the limit
// plus one, so a byte of 8 gives eight arguments and a byte of 9 gives none. Changing a limit
// changes what stored inputs decode to.
constexpr size_t most_args = 8, most_programs = 6, most_repeats = 4,
                 most_modules = 3;

// Reads fields off the input in order. Past the end each byte reads as 0, so an input of any
// length, even an empty one, decodes to something without a failure.
class Bytes {
public:
  Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Lowest byte first, as put32 writes it: 01 02 00 00 gives 513.
  uint32_t word32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
      value |= uint32_t(byte()) << (8 * i);
    return value;
  }
  // A length byte, then that many bytes, cut to `most`. The bytes cut off are not skipped: with a
  // length of 12 and a `most` of 10, the last two are read as the start of the next field. Where
  // the input ends inside the text, the rest of it is zero bytes.
  std::string text(size_t most = 255) {
    size_t length = byte();
    length = length < most ? length : most;
    std::string out;
    while (length-- > 0)
      out += char(byte());
    return out;
  }

private:
  const uint8_t *data_;
  size_t size_;
  size_t at_ = 0;
};

void put32(std::vector<uint8_t> &out, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out.push_back(uint8_t(value >> (8 * i)));
}

// The length is kept to one byte and the same mask cuts the bytes, so that the two agree: a text
// of 300 bytes is written as the length 44 and its first 44 bytes.
void put_text(std::vector<uint8_t> &out, const std::string &text) {
  out.push_back(uint8_t(text.size()));
  out.insert(out.end(), text.begin(), text.begin() + (text.size() & 0xFF));
}

// Reads the fields in the order in which encode_report_input writes them; a change to one needs
// the same change to the other. Names and module names are cut to 10 bytes here.
Repeat repeat_of(Bytes &in) {
  Repeat r;
  r.name = in.text(10);
  for (uint8_t &b : r.bytes)
    b = in.byte();
  // Each half of the address takes four bytes of the input, of which the low 16 bits are kept; the
  // encoder writes four for each too.
  r.address.offset = uint16_t(in.word32());
  r.address.segment = uint16_t(in.word32());
  r.count = in.word32();
  const size_t modules = in.byte() % (most_modules + 1);
  for (size_t i = 0; i < modules; ++i)
    r.modules.push_back(in.text(10));
  return r;
}

// The words that a report's kind and packer take ("" for none).
const char *const kind_words[] = {"",        "summer87", "clipper5", "foxbase",
                                  "windows", "not-mz",   "other"};
const char *const packer_words[] = {"",        "lz90", "lz91", "pklite",
                                    "exepack", "diet", "upx"};
// The length of both word tables. index_of takes an array of exactly this size, so a table that
// grows alone does not compile. It must stay within 16, as each index is stored in half a byte.
constexpr size_t word_choices = 7;

// The inverse of the table lookup in program_of. A word that is not in the table gives 0, the
// index of the empty word.
size_t index_of(const char *const (&words)[word_choices],
                const std::string &word) {
  for (size_t i = 0; i < word_choices; ++i)
    if (word == words[i])
      return i;
  return 0;
}

// Any bytes make a report, also one whose figures contradict each other, since the forms are
// checked for writing what they are given and not for its sense.
ProgramReport program_of(Bytes &in) {
  ProgramReport p;
  p.path = in.text();
  // The low half picks the kind and the high half the packer, each modulo 7: 0x21 gives "summer87"
  // and "lz91", and a half of 7 wraps round to the empty word.
  const uint8_t words = in.byte();
  p.kind = kind_words[(words & 15) % word_choices];
  p.packer = packer_words[(words >> 4) % word_choices];
  const uint8_t flags = in.byte();
  p.ok = flags & 1;
  p.overlaid = flags & 2;
  p.startup = StartupPlace((flags >> 2) % 3);
  p.revision = flags & 16 ? StartupRevision::later : StartupRevision::earlier;
  p.message = in.text();
  // The cast lets the load size be negative, so that the forms meet a signed figure too.
  p.load_size = int32_t(in.word32());
  p.entries = in.word32();
  ReportFigures &f = p.figures;
  for (uint32_t *figure : {&f.duplicates, &f.table_bytes, &f.packed_table_bytes,
                           &f.exe_bytes_saved, &f.memory_bytes_saved})
    *figure = in.word32();
  const size_t repeats = in.byte() % (most_repeats + 1);
  for (size_t i = 0; i < repeats; ++i)
    p.repeats.push_back(repeat_of(in));
  return p;
}

// What a JSON reader gives back for `bytes` as json_string writes them.
std::string json_meaning(const std::string &bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    uint32_t point = 0;
    const size_t length = utf8_sequence(bytes, i, point);
    if (length != 0) {
      out.append(bytes, i, length);
      i += length;
      continue;
    }
    // A byte outside any valid sequence becomes the two-byte UTF-8 form of the code point with its
    // value: 0xE9 gives 0xC3 0xA9. Only one byte is passed over, so the next one may begin a valid
    // sequence.
    const uint8_t byte = uint8_t(bytes[i++]);
    out += char(0xC0 | byte >> 6);
    out += char(0x80 | (byte & 0x3F));
  }
  return out;
}

// Gathers the faults instead of stopping at the first, so that one run tells of every check that
// failed.
struct Check {
  std::vector<std::string> faults;
  void expect(bool holds, const std::string &fault) {
    if (!holds)
      faults.push_back(fault);
  }
};

// No C0 control but the line feed, no DEL, no C1 control, nothing that is
// no UTF-8: what a terminal shows as text.
bool plain_text(const std::string &text) {
  // Walks by code points, not bytes, because a C1 control is two bytes in UTF-8 (0xC2 0x80 for
  // 0x80), while the byte 0x80 is also a lawful part of other characters.
  for (size_t i = 0; i < text.size();) {
    uint32_t point = 0;
    const size_t length = utf8_sequence(text, i, point);
    if (length == 0 || (point < 0x20 && point != '\n') ||
        (point >= 0x7F && point < 0xA0))
      return false;
    i += length;
  }
  return true;
}

std::string number(uint64_t value) { return std::to_string(value); }

// Takes a pointer so that a member that is not there simply fails the test. A number is compared
// by its text, so it has to be written with the same digits, not just have an equal value.
bool json_is(const JsonValue *value, JsonValue::Kind kind,
             const std::string &text) {
  return value && value->kind == kind && value->text == text;
}

// Checks one program's object against its report. `repeats` says whether the form was asked for
// them, which decides whether the "repeats" member must be there or must be absent.
void check_json_program(Check &c, const JsonValue &json, const ProgramReport &p,
                        bool repeats) {
  c.expect(
      json_is(json.member("path"), JsonValue::string, json_meaning(p.path)),
      "JSON: a path does not read back");
  for (const auto &[name, word] :
       {std::pair<const char *, const std::string &>{"kind", p.kind},
        {"packer", p.packer}}) {
    const JsonValue *value = json.member(name);
    // A kind or packer that is not known, the empty word, must be a JSON null and not an empty
    // string.
    c.expect(value && (word.empty() ? value->kind == JsonValue::null
                                    : json_is(value, JsonValue::string, word)),
             std::string("JSON: the ") + name + " does not read back");
  }
  // For a failed program only the status and message are compared; its decoded figures and repeats
  // are left out.
  if (!p.ok) {
    c.expect(json_is(json.member("status"), JsonValue::string, "error") &&
                 json_is(json.member("message"), JsonValue::string,
                         json_meaning(p.message)),
             "JSON: an error does not read back");
    return;
  }
  const ReportFigures &f = p.figures;
  // The load size goes to std::to_string directly because it is signed: through number(), which
  // takes a uint64_t, -1 would become 18446744073709551615.
  c.expect(json_is(json.member("load_size"), JsonValue::number,
                   std::to_string(p.load_size)) &&
               json_is(json.member("entries"), JsonValue::number,
                       number(p.entries)) &&
               json_is(json.member("duplicates"), JsonValue::number,
                       number(f.duplicates)) &&
               json_is(json.member("memory_bytes_saved"), JsonValue::number,
                       number(f.memory_bytes_saved)),
           "JSON: the figures do not read back");
  const JsonValue *list = json.member("repeats");
  c.expect(repeats == (list != nullptr), "JSON: repeats where none asked");
  // A list that is absent adds no fault here, as the line above has already judged whether it
  // should be. Leaving on a wrong length keeps the loop below from indexing past the list.
  if (!list || list->items.size() != p.repeats.size()) {
    c.expect(!list, "JSON: not every repeat is there");
    return;
  }
  for (size_t i = 0; i < p.repeats.size(); ++i) {
    const Repeat &r = p.repeats[i];
    const JsonValue &item = list->items[i];
    const JsonValue *modules = item.member("modules");
    // Names of symbols and modules are expected as cp437_text gives them, unlike the path and
    // message, which go through json_meaning.
    bool same =
        json_is(item.member("name"), JsonValue::string, cp437_text(r.name)) &&
        json_is(item.member("count"), JsonValue::number, number(r.count)) &&
        modules && modules->items.size() == r.modules.size();
    for (size_t m = 0; same && m < r.modules.size(); ++m)
      same = json_is(&modules->items[m], JsonValue::string,
                     cp437_text(r.modules[m]));
    c.expect(same, "JSON: a repeat does not read back");
  }
}

// Builds the whole document from the pieces of the form, as opening, programs with separators
// between them, and closing, then reads it back. The totals are added up alongside, as the closing
// needs them.
void check_json(Check &c, const ReportInput &in) {
  std::string document = form_opening(OutputForm::json, View::programs);
  Totals totals;
  for (size_t i = 0; i < in.programs.size(); ++i) {
    if (i != 0)
      document += form_separator(OutputForm::json);
    document += form_program(OutputForm::json, in.programs[i], in.repeats);
    totals.add(in.programs[i]);
  }
  document += form_closing(OutputForm::json, View::programs, totals, 0);
  std::string error;
  const std::optional<JsonValue> json = read_json(document, error);
  if (!json) {
    c.faults.push_back("JSON: does not parse: " + error);
    return;
  }
  const JsonValue *programs = json->member("programs");
  const JsonValue *total = json->member("total");
  // Checked before the loop, which indexes the parsed list by the input's programs.
  if (!programs || programs->items.size() != in.programs.size() || !total) {
    c.faults.push_back("JSON: not one object for each program and a total");
    return;
  }
  for (size_t i = 0; i < in.programs.size(); ++i)
    check_json_program(c, programs->items[i], in.programs[i], in.repeats);
  c.expect(json_is(total->member("programs"), JsonValue::number,
                   number(in.programs.size())) &&
               json_is(total->member("entries"), JsonValue::number,
                       number(totals.entries)) &&
               json_is(total->member("exe_bytes_saved"), JsonValue::number,
                       number(totals.exe_bytes_saved)),
           "JSON: the total does not read back");
}

// Repeats are left out because the options do not allow them with CSV. The header sets how many
// fields a record must have.
void check_csv(Check &c, const ReportInput &in) {
  std::string text = form_opening(OutputForm::csv, View::programs);
  // Unlike in the JSON, the separator goes before the first program too, since the header precedes
  // it.
  for (size_t i = 0; i < in.programs.size(); ++i)
    text += form_separator(OutputForm::csv) +
            form_program(OutputForm::csv, in.programs[i], false);
  text += form_closing(OutputForm::csv, View::programs, Totals{}, 0);
  const auto records = read_csv(text);
  // One header and one record for each program, so three programs give four records; the closing
  // must add none. Counting records and not line feeds lets a path hold a line feed.
  if (!records || records->size() != in.programs.size() + 1) {
    c.faults.push_back("CSV: not one record for the header and each program");
    return;
  }
  const size_t fields = (*records)[0].size();
  for (size_t i = 0; i < in.programs.size(); ++i) {
    const ProgramReport &p = in.programs[i];
    const std::vector<std::string> &r = (*records)[i + 1];
    // The next checks pick fields by position, so a record of another length is reported and
    // passed over.
    if (r.size() != fields) {
      c.faults.push_back("CSV: a record of " + number(r.size()) + " fields");
      continue;
    }
    c.expect(r[0] == p.path && r[fields - 2] == p.kind &&
                 r[fields - 1] == p.packer,
             "CSV: a path, kind or packer does not round-trip");
    // The positions are those of the columns: 1 the status, 3 the message, 5 the entries, 10 the
    // memory saved, and the last two the kind and packer. A column added in between needs these
    // moved.
    c.expect(p.ok ? r[1] == "ok" && r[5] == number(p.entries) &&
                        r[10] == number(p.figures.memory_bytes_saved)
                  : r[1] == "error" && r[3] == p.message,
             "CSV: a program's fields do not round-trip");
  }
}

void check_table(Check &c, const ReportInput &in) {
  std::string text = form_opening(OutputForm::table, View::programs);
  Totals totals;
  size_t lines = 2; // the heading and the total
  for (size_t i = 0; i < in.programs.size(); ++i) {
    const ProgramReport &p = in.programs[i];
    text += form_separator(OutputForm::table) +
            form_program(OutputForm::table, p, in.repeats);
    totals.add(p);
    // A failed program has one line whatever repeats it was decoded with. Two programs, of which
    // one is sound with three repeats, make 2 + 2 + 3 = 7 lines when repeats are asked for.
    lines += 1 + (p.ok && in.repeats ? p.repeats.size() : 0);
  }
  text += form_closing(OutputForm::table, View::programs, totals, 0);
  c.expect(plain_text(text), "table: a control byte reaches the terminal");
  size_t feeds = 0;
  for (char ch : text)
    feeds += ch == '\n';
  // plain_text lets line feeds through, so this count is what catches one from a path, message or
  // name: it would make a line more than expected.
  c.expect(feeds == lines && !text.empty() && text.back() == '\n',
           "table: " + number(feeds) + " lines where there are " +
               number(lines));
}

// The options as the help text describes them, read by a model of it:
// long options by their whole name or a beginning only one of them has,
// their values after "=" or as the next word; short letters bundled, a
// value the rest of the word or the next word.
struct Model {
  // Once usage_error is set, the parsing loops stop. That is why model_take may assign it outright
  // without wiping out an earlier error.
  bool usage_error = false, help = false, version = false;
  // Counts the form options, so that the same one given twice is refused as well as two different
  // ones.
  int forms = 0;
  bool json = false, jsonl = false, csv = false, repeats = false;
  bool by_symbol = false, sort = false, null = false, files_from = false;
  // 0 where no number of jobs was given; a given value is at least 1.
  unsigned jobs = 0;
  std::vector<std::string> paths;
};

// `letter` is 0 for an option with no short form. The letter '0' is a character like the others
// and is not that mark.
struct ModelOption {
  char letter;
  const char *name;
  bool takes_value;
};

// Must name every option, also those that model_take does nothing with: a missing one would be
// refused by the model, and could make a beginning look unique that is not.
constexpr ModelOption model_options[] = {
    {0, "json", false},      {0, "jsonl", false},    {0, "csv", false},
    {0, "by-symbol", false}, {0, "sort", true},      {'s', "symbols", false},
    {0, "no-unpack", false}, {0, "packable", false}, {'j', "jobs", true},
    {0, "files-from", true}, {'0', "null", false},   {'h', "help", false},
    {0, "version", false},   {0, "timeout", true},   {0, "kind", true},
    {0, "exclude", true},    {0, "max-depth", true}, {'q', "quiet", false}};

constexpr const char *sort_fields[] = {"path",
                                       "load_size",
                                       "entries",
                                       "duplicates",
                                       "table_bytes",
                                       "packed_table_bytes",
                                       "exe_bytes_saved",
                                       "memory_bytes_saved"};

// One to four digits with a value above 0: "007" gives 7, while "0" and "10000" are refused. The
// tests come before std::stoul, which throws on text without a number.
bool jobs_value(const std::string &text, unsigned &jobs) {
  if (text.empty() || text.size() > 4 ||
      text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  jobs = unsigned(std::stoul(text));
  return jobs > 0;
}

// Null for a name that is unknown or ambiguous: "--js" begins both json and jsonl, and "--s" both
// sort and symbols, while "--so" is sort.
const ModelOption *model_long(const std::string &name) {
  const ModelOption *found = nullptr;
  int beginnings = 0;
  for (const ModelOption &o : model_options) {
    // A whole name wins at once, or "--json" would be ambiguous as the beginning of jsonl.
    if (name == o.name)
      return &o;
    if (std::string(o.name).rfind(name, 0) == 0) {
      found = &o;
      ++beginnings;
    }
  }
  return beginnings == 1 ? found : nullptr;
}

// Applies one option already recognised, with an empty value for those that take none. Options
// without a branch here, such as quiet or exclude, are accepted with any value and leave the model
// as it is.
void model_take(Model &m, const ModelOption &o, const std::string &value) {
  const std::string name = o.name;
  if (name == "json" || name == "jsonl" || name == "csv") {
    ++m.forms;
    m.json = name == "json";
    m.jsonl = name == "jsonl";
    m.csv = name == "csv";
  } else if (name == "symbols") {
    m.repeats = true;
  } else if (name == "by-symbol") {
    m.by_symbol = true;
  } else if (name == "sort") {
    m.sort = true;
    m.usage_error = std::find(std::begin(sort_fields), std::end(sort_fields),
                              value) == std::end(sort_fields);
  } else if (name == "jobs") {
    m.usage_error = !jobs_value(value, m.jobs);
  } else if (name == "timeout") {
    // Up to five digits and at most 86400; 0 is allowed. The order matters: std::stoul is reached
    // only with a short run of digits, so it cannot throw.
    m.usage_error =
        value.empty() || value.size() > 5 ||
        value.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(value) > 86400;
  } else if (name == "kind") {
    // A list of the kinds' words, split at commas.
    const std::vector<std::string> words = {"summer87", "clipper5", "foxbase",
                                            "windows",  "not-mz",   "other"};
    // The added comma ends the last item, so that an empty one is seen too: an empty value,
    // "foxbase," and "foxbase,,other" each yield an empty item, which is no kind and thus an
    // error.
    std::stringstream list(value + ",");
    for (std::string item; std::getline(list, item, ',');)
      if (std::find(words.begin(), words.end(), item) == words.end())
        m.usage_error = true;
  } else if (name == "max-depth") {
    // One to six digits, 0 included.
    m.usage_error = value.empty() || value.size() > 6 ||
                    value.find_first_not_of("0123456789") != std::string::npos;
  } else if (name == "files-from") {
    m.files_from = true;
  } else if (name == "null") {
    m.null = true;
  } else if (name == "help") {
    m.help = true;
  } else if (name == "version") {
    m.version = true;
  }
}

// `i` is the caller's index; it moves on when the value is the next word, so that the word is not
// read again as an option or path.
void model_long_word(Model &m, const std::vector<std::string> &args,
                     size_t &i) {
  const std::string &a = args[i];
  const size_t equals = a.find('=');
  // Without an "=", `equals` is npos and the length is still huge after taking 2, so substr runs
  // to the end of the word.
  const ModelOption *o = model_long(a.substr(2, equals - 2));
  // Refused are an unknown name, a value for an option that takes none ("--json=1"), and a missing
  // value at the end of the arguments.
  if (!o || (equals != std::string::npos && !o->takes_value) ||
      (equals == std::string::npos && o->takes_value && i + 1 == args.size())) {
    m.usage_error = true;
    return;
  }
  std::string value;
  if (equals != std::string::npos)
    value = a.substr(equals + 1);
  else if (o->takes_value)
    value = args[++i];
  model_take(m, *o, value);
}

// Reads the letters after the dash from left to right: "-sj4" asks for symbols and then four jobs,
// while "-js" gives the jobs the value "s", an error.
void model_short_word(Model &m, const std::vector<std::string> &args,
                      size_t &i) {
  const std::string a = args[i];
  for (size_t at = 1; at < a.size() && !m.usage_error; ++at) {
    const ModelOption *o = nullptr;
    for (const ModelOption &known : model_options)
      if (known.letter != 0 && known.letter == a[at])
        o = &known;
    if (!o) {
      m.usage_error = true;
      return;
    }
    std::string value;
    if (o->takes_value) {
      if (at + 1 < a.size())
        value = a.substr(at + 1);
      else if (i + 1 < args.size())
        value = args[++i];
      else {
        m.usage_error = true;
        return;
      }
      // The value used up the rest of the word, or the word had ended, so no letter is left to
      // read.
      at = a.size();
    }
    model_take(m, *o, value);
  }
}

Model model_of(const std::vector<std::string> &args) {
  Model m;
  bool only_paths = false;
  for (size_t i = 0; i < args.size() && !m.usage_error; ++i) {
    const std::string &a = args[i];
    // An empty word and a single "-" are paths, as is everything after "--". That word must be
    // tested for before the long options, which begin the same way.
    if (only_paths || a.size() < 2 || a[0] != '-')
      m.paths.push_back(a);
    else if (a == "--")
      only_paths = true;
    else if (a[1] == '-')
      model_long_word(m, args, i);
    else
      model_short_word(m, args, i);
  }
  // The rules between options are judged last, as their order does not matter, and not at all with
  // help or version: "--help --json --csv" is accepted, while "--help" with an unknown option
  // stays an error.
  if (!m.usage_error && !m.help && !m.version)
    m.usage_error = m.forms > 1 || (m.csv && m.repeats) ||
                    (m.by_symbol && (m.repeats || m.sort)) ||
                    (m.null && !m.files_from) ||
                    (m.paths.empty() && !m.files_from);
  return m;
}

// Puts the same arguments through read_options and the model. They must agree on whether there is
// a usage error, and when there is none, on the settings compared below.
void check_options(Check &c, const std::vector<std::string> &args) {
  ReportOptions options;
  const std::optional<std::string> refusal = read_options(args, options);
  const Model m = model_of(args);
  if (refusal) {
    const std::string tail = " (see kvnx-report --help)";
    c.expect(m.usage_error, "options: refused as the help allows: " + *refusal);
    // The size is compared first because the subtraction for the tail would wrap on a shorter
    // message. The line feed has its own test, as plain_text allows it.
    c.expect(refusal->rfind("kvnx-report: ", 0) == 0 &&
                 refusal->size() > tail.size() &&
                 refusal->compare(refusal->size() - tail.size(), tail.size(),
                                  tail) == 0 &&
                 plain_text(*refusal) &&
                 refusal->find('\n') == std::string::npos,
             "options: the usage error is not one plain line");
    return;
  }
  c.expect(!m.usage_error, "options: taken where the help refuses them");
  // The fault is already noted, and the model's settings are those of a parse that stopped early,
  // so comparing them would add only noise.
  if (m.usage_error)
    return;
  c.expect(options.help == m.help && options.version == m.version,
           "options: --help or --version lost");
  // With help or version the model skips its rules between options, so the rest is not compared.
  if (m.help || m.version)
    return;
  // At most one of the three is set here, since the model refuses more than one form.
  const OutputForm form = m.json    ? OutputForm::json
                          : m.jsonl ? OutputForm::jsonl
                          : m.csv   ? OutputForm::csv
                                    : OutputForm::table;
  c.expect(options.form == form && options.repeats == m.repeats &&
               options.jobs == m.jobs && options.paths == m.paths,
           "options: not what the help says of them");
}

} // namespace

// Arguments come first and then programs, each with its count before it. Both are made from the
// same input, so one finding can touch the options, the forms or both.
ReportInput decode_report_input(const uint8_t *data, size_t size) {
  Bytes in(data, size);
  ReportInput input;
  input.repeats = in.byte() & 1;
  const size_t args = in.byte() % (most_args + 1);
  for (size_t i = 0; i < args; ++i)
    input.args.push_back(in.text());
  const size_t programs = in.byte() % (most_programs + 1);
  for (size_t i = 0; i < programs; ++i)
    input.programs.push_back(program_of(in));
  return input;
}

// Writes a chosen input as bytes, for decode_report_input to read. The counts must stay within the
// limits at the top, and repeat and module names within 10 bytes, as the decoder wraps the former
// and cuts the latter, after which the later fields would be read from the wrong place.
std::vector<uint8_t> encode_report_input(const ReportInput &input) {
  std::vector<uint8_t> out{uint8_t(input.repeats ? 1 : 0),
                           uint8_t(input.args.size())};
  for (const std::string &arg : input.args)
    put_text(out, arg);
  out.push_back(uint8_t(input.programs.size()));
  for (const ProgramReport &p : input.programs) {
    put_text(out, p.path);
    // The shift binds tighter than the "|", so the packer's index lands in the high half.
    out.push_back(uint8_t(index_of(kind_words, p.kind) |
                          index_of(packer_words, p.packer) << 4));
    out.push_back(uint8_t((p.ok ? 1 : 0) | (p.overlaid ? 2 : 0) |
                          int(p.startup) << 2 |
                          (p.revision == StartupRevision::later ? 16 : 0)));
    put_text(out, p.message);
    put32(out, uint32_t(p.load_size));
    put32(out, p.entries);
    const ReportFigures &f = p.figures;
    for (uint32_t figure : {f.duplicates, f.table_bytes, f.packed_table_bytes,
                            f.exe_bytes_saved, f.memory_bytes_saved})
      put32(out, figure);
    out.push_back(uint8_t(p.repeats.size()));
    for (const Repeat &r : p.repeats) {
      put_text(out, r.name);
      out.insert(out.end(), r.bytes, r.bytes + sizeof r.bytes);
      put32(out, r.address.offset);
      put32(out, r.address.segment);
      put32(out, r.count);
      out.push_back(uint8_t(r.modules.size()));
      for (const std::string &module : r.modules)
        put_text(out, module);
    }
  }
  return out;
}

// The checks are independent: the forms are tried even when the options are refused, and do not
// follow the form that the arguments ask for. An empty result means that every property held.
std::vector<std::string> faults_of_report_input(const uint8_t *data,
                                                size_t size) {
  const ReportInput input = decode_report_input(data, size);
  Check c;
  check_options(c, input.args);
  check_json(c, input);
  check_csv(c, input);
  check_table(c, input);
  return c.faults;
}
