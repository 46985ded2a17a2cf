#include <gtest/gtest.h>
TEST(GameFrameBuild, Links) {}
