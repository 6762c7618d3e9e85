/*
 * Builds the synthetic programs that the report is run on and writes them to a temporary tree.
 * Each case pairs fixture options, or raw bytes in their place, with the overlay names to create
 * beside the program; case_bytes turns it into the program's content, and write_case stores that
 * content with empty overlay files. The cases are made once and shared, so tests get them as
 * constants.
 */
#include "tests/support/report_cases.h"

#include <filesystem>

#include "tests/support/file_contents.h"

namespace {

namespace fs = std::filesystem;
using fixture::Kind;
using fixture::named;

fixture::Options with_table(Kind kind,
                            std::vector<std::vector<SymbolEntry>> modules) {
  fixture::Options options;
  options.kind = kind;
  options.table = fixture::modules_table(modules);
  return options;
}

// Two modules that share a name and an address: one repeat besides the
// module boundary.
std::vector<std::vector<SymbolEntry>> two_modules() {
  return {{named("MAIN"), named("SHARED", 0x0120, 4)},
          {named("UTIL"), named("SHARED", 0x0120, 4), named("OWN")}};
}

std::vector<ReportCase> make_cases() {
  std::vector<ReportCase> cases;
  cases.push_back(
      {"plain", with_table(Kind::plain, two_modules()), {}, std::nullopt});
  cases.push_back({"plain without repeats",
                   with_table(Kind::plain, {{named("MAIN"), named("ONLY")}}),
                   {},
                   std::nullopt});
  fixture::Options later = with_table(Kind::plain, two_modules());
  later.later_revision = true;
  cases.push_back({"later revision", later, {}, std::nullopt});
  fixture::Options manager = with_table(Kind::behind_manager, two_modules());
  manager.overlay_names = {"PROG1.OVL", "PROG2.OVL"};
  cases.push_back({"behind the manager",
                   manager,
                   {"PROG1.OVL", "PROG2.OVL"},
                   std::nullopt});
  fixture::Options overlay = with_table(Kind::in_overlay, two_modules());
  overlay.overlay_names = {"PROG1.OVL"};
  overlay.startup_paragraph = 0x1234;
  cases.push_back(
      {"in the overlay area", overlay, {"PROG1.OVL"}, std::nullopt});
  // The program still names two overlays, but only the first is written.
  cases.push_back({"missing overlay", manager, {"PROG1.OVL"}, std::nullopt});
  cases.push_back({"no Clipper program",
                   with_table(Kind::neither, two_modules()),
                   {},
                   std::nullopt});
  fixture::Options bad_symbol = with_table(Kind::plain, {{named("BAD NAME")}});
  cases.push_back({"invalid symbol", bad_symbol, {}, std::nullopt});
  fixture::Options cut = with_table(Kind::plain, two_modules());
  cut.cut_bytes = 8;
  cases.push_back({"table cut short", cut, {}, std::nullopt});
  fixture::Options empty_table = with_table(Kind::plain, {});
  // Start and end at the same place give a table of no bytes.
  empty_table.symtab_end = empty_table.symtab_start = 0x0300;
  cases.push_back({"empty table", empty_table, {}, std::nullopt});
  // With raw text present the default options are not used.
  cases.push_back({"not an executable", {}, {}, "just some text\n"});
  // An empty string still counts as raw bytes, so the file has no bytes; std::nullopt here would
  // build a fixture instead.
  cases.push_back({"empty file", {}, {}, std::string()});
  return cases;
}

} // namespace

// `dir_` is declared before `root_`, so the folder's path is there to copy.
TempTree::TempTree() : root_(dir_.path().string()) {}

std::string TempTree::path(const std::string &relative) const {
  return root_ + "/" + relative;
}

void TempTree::write(const std::string &relative,
                     const std::vector<uint8_t> &bytes) {
  const fs::path file = path(relative);
  // Lets a test write a nested path without making its folders first; folders already there are no
  // error.
  fs::create_directories(file.parent_path());
  write_file(file, bytes);
}

void TempTree::write(const std::string &relative, const std::string &text) {
  write(relative, std::vector<uint8_t>(text.begin(), text.end()));
}

const std::vector<ReportCase> &report_cases() {
  static const std::vector<ReportCase> cases = make_cases();
  return cases;
}

std::vector<uint8_t> case_bytes(const ReportCase &c) {
  return c.raw ? std::vector<uint8_t>(c.raw->begin(), c.raw->end())
               : fixture::build(c.options).bytes;
}

void write_case(TempTree &tree, const std::string &dir, const std::string &name,
                const ReportCase &c) {
  // An empty `dir` means the root: a slash here would double the one that path adds.
  const std::string prefix = dir.empty() ? "" : dir + "/";
  tree.write(prefix + name, case_bytes(c));
  for (const std::string &overlay : c.overlays)
    tree.write(prefix + overlay, std::string());
}
