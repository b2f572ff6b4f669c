#include <gtest/gtest.h>

// The test main of the Qt-free programs: no application object, no platform.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
