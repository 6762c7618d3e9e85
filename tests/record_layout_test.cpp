/*
 * Pins RunState::header at 34 bytes, so changing its layout fails here.
 */
#include <gtest/gtest.h>

#include "program/ground/run_state.h"

TEST(RecordLayout, RecordsHaveTheirSizes) {
  EXPECT_EQ(sizeof(RunState::header), 34u);
}
