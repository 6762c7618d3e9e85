// Each command's --help and its manual page say the same things: every
// option of the help stands in the manual's OPTIONS and every option there
// in the help, the exit statuses are the same, and every reason word that
// kvnx-pack gives stands in its manual's REFUSALS (kvnx-report's reasons:
// report_manual_test.cpp).
#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pack/command/pack_options.h"
#include "pack/ground/refusal.h"
#include "platform/host/host_words.h"
#include "report/report_options.h"
#include "tests/support/manual_pages.h"

namespace {

struct Command {
  const char *name;
  const char *page;
  std::string help;
  // A status that the manual gives for the end by a signal, as a shell
  // shows it, which the command never returns itself.
  const char *signal_status = nullptr;
};

void PrintTo(const Command &command, std::ostream *out) {
  *out << command.name;
}

std::vector<Command> commands() {
  return {{"kvnx", "kvnx.1", *host_word_answer({"--help"})},
          {"kvnx_pack", "kvnx-pack.1", pack_help_text},
          {"kvnx_report", "kvnx-report.1", report_help_text, "130"}};
}

class CommandManual : public testing::TestWithParam<Command> {};

TEST_P(CommandManual, HasTheOptionsOfTheHelpAndNoOthers) {
  const std::set<std::string> help = help_options(GetParam().help);
  const std::set<std::string> manual =
      manual_options(manual_section(GetParam().page, "OPTIONS"));
  EXPECT_GE(help.size(), 3u); // the help was read at all
  for (const std::string &option : help)
    EXPECT_TRUE(manual.count(option)) << option << " is not in the manual";
  for (const std::string &option : manual)
    EXPECT_TRUE(help.count(option)) << option << " is not in the help";
}

TEST_P(CommandManual, HasTheExitStatusesOfTheHelp) {
  const std::set<std::string> help = help_exit_statuses(GetParam().help);
  std::set<std::string> manual =
      manual_exit_statuses(manual_section(GetParam().page, "EXIT STATUS"));
  if (GetParam().signal_status)
    manual.erase(GetParam().signal_status);
  EXPECT_GE(help.size(), 4u) << GetParam().help;
  EXPECT_EQ(help, manual);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandManual, testing::ValuesIn(commands()),
                         [](const auto &info) { return info.param.name; });

// The words of the command itself, beside those of the checks in memory:
// a file in the way, a program changed or busy while it is packed, an
// interrupted pack, an output name that the overlays do not allow.
const char *const pack_command_words[] = {"backup_exists", "output_exists",
                                          "output_name",   "changed",
                                          "busy",          "interrupted"};

TEST(PackManual, NamesEveryReasonWordAndNoOthers) {
  std::set<std::string> words(std::begin(pack_command_words),
                              std::end(pack_command_words));
  // Every value a refusal can hold; "refused" stands for none of them.
  for (int value = 0; value < 256; ++value)
    if (std::string word = reason_word(Refusal(value)); word != "refused")
      words.insert(word);
  const std::string section = manual_section("kvnx-pack.1", "REFUSALS");
  for (const std::string &word : words)
    EXPECT_TRUE(has_word(section, word)) << word << " is not in the manual";
  std::set<std::string> listed;
  std::istringstream lines(section);
  static const std::regex word_of_line(R"(([a-z]+_[a-z_]+|[a-z]{4,}))");
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(".B ", 0) == 0 || line.rfind(".BR ", 0) == 0)
      for (std::sregex_iterator at(line.begin(), line.end(), word_of_line), end;
           at != end; ++at)
        listed.insert(at->str());
  for (const std::string &word : listed)
    EXPECT_TRUE(words.count(word)) << word << " is no reason kvnx-pack gives";
}

} // namespace
