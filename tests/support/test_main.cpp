// The main of every unit test program: each test starts from reset_all, so that it gives the
// same answer alone, first, last or in any shuffled order (--gtest_shuffle).
#include <gtest/gtest.h>

#include "reset_all.h"

namespace {

// Called before the fixture is made, so that its SetUp builds on a fresh state.
class ResetBeforeEachTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { reset_all(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachTest);
  return RUN_ALL_TESTS();
}
