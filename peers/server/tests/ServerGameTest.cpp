#include <gtest/gtest.h>
TEST(ServerGame, Placeholder) {}
