// kvnx-report's --help and its manual page say the same things: every
// option of the help stands in the manual's OPTIONS, every reason word in
// its REASONS, every exit status of the help in its EXIT STATUS.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "report/error_reasons.h"
#include "report/report_options.h"
#include "tests/support/file_contents.h"

namespace {

// The text of a section of the page, its font changes and its escaped
// hyphens undone.
std::string manual_section(const std::string &name) {
  const std::string page =
      file_text(std::string(KVNX_SOURCE_DIR) + "/docs/man/kvnx-report.1");
  const size_t start = page.find("\n.SH " + name + "\n");
  if (start == std::string::npos)
    return "";
  const size_t end = page.find("\n.SH ", start + 1);
  std::string text = page.substr(start, end - start);
  text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
  return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

bool has_word(const std::string &text, const std::string &word) {
  const std::string quoted =
      std::regex_replace(word, std::regex(R"([-.^$|()\[\]{}*+?\\])"), R"(\$&)");
  return std::regex_search(
      text, std::regex("(^|[^A-Za-z0-9_-])" + quoted + "($|[^A-Za-z0-9_-])"));
}

// "-s", "--symbols": the options that the help's lines begin with.
std::set<std::string> help_options() {
  std::set<std::string> options;
  std::istringstream lines(report_help_text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  -", 0) != 0)
      continue;
    std::istringstream words(line);
    for (std::string word; words >> word && word[0] == '-';) {
      if (word.back() == ',')
        word.pop_back();
      options.insert(word);
    }
  }
  return options;
}

TEST(ReportManual, EveryOptionOfTheHelpIsInTheManual) {
  const std::string options = manual_section("OPTIONS");
  ASSERT_FALSE(options.empty());
  const std::set<std::string> help = help_options();
  EXPECT_GE(help.size(), 20u); // the help was read at all
  for (const std::string &option : help)
    EXPECT_TRUE(has_word(options, option)) << option;
}

TEST(ReportManual, EveryReasonWordIsInTheManual) {
  const std::string reasons = manual_section("REASONS");
  ASSERT_FALSE(reasons.empty());
  for (size_t i = 1; i < reason_count; ++i) {
    const std::string word = reason_word(ErrorReason(i));
    EXPECT_TRUE(has_word(reasons, word)) << word;
  }
}

TEST(ReportManual, EveryExitStatusOfTheHelpIsInTheManual) {
  const std::string help = report_help_text;
  const size_t from = help.find("Exit status:");
  ASSERT_NE(from, std::string::npos);
  const std::string said = help.substr(from, help.find(".\n", from) - from);
  const std::string statuses = manual_section("EXIT STATUS");
  std::smatch number;
  size_t found = 0;
  for (std::string rest = said;
       std::regex_search(rest, number, std::regex(R"(\b(\d) (when|for))"));
       rest = number.suffix()) {
    ++found;
    EXPECT_NE(statuses.find("\n.B " + number[1].str() + "\n"),
              std::string::npos)
        << number[1];
  }
  EXPECT_EQ(found, 6u) << said;
}

} // namespace
