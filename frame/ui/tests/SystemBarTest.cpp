#include <gtest/gtest.h>
TEST(SystemBarBuild, Links) { SUCCEED(); }
