// kvnx-report's manual page names every reason word of the report in its
// REASONS, and its help names each too (the options and the exit statuses
// of every command's help and manual: command_manuals_test.cpp).
#include <gtest/gtest.h>

#include "report/error_reasons.h"
#include "report/report_options.h"
#include "tests/support/manual_pages.h"

namespace {

TEST(ReportManual, EveryReasonWordIsInTheManualAndTheHelp) {
  const std::string reasons = manual_section("kvnx-report.1", "REASONS");
  ASSERT_FALSE(reasons.empty());
  for (size_t i = 1; i < reason_count; ++i) {
    const std::string word = reason_word(ErrorReason(i));
    EXPECT_TRUE(has_word(reasons, word)) << word;
    EXPECT_TRUE(has_word(report_help_text, word)) << word;
  }
}

} // namespace
