/*
 * Checks that the run state's `header` member takes exactly 34 bytes.
 */
#include <gtest/gtest.h>

#include "run/run_state.h"

TEST(Skeleton, RecordsHaveTheirSizes) {
  EXPECT_EQ(sizeof(RunState::header), 34u);
}
