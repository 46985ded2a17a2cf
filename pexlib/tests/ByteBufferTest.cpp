/*
 * Checks CPexByteBuffer as a byte queue: data is added at either end, taken or dropped from the
 * front, and kept in room that grows in steps of 1024. Further tests pin down that room is never
 * given back, that oversized requests leave the contents alone, and that words are stored low byte
 * first.
 */
#include "pexlib/PexByteBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Text(const CPexByteBuffer& b) { return std::string(reinterpret_cast<const char*>(b.Data()), b.Length()); }

TEST(ByteBuffer, CapacityGrowsInSteps) {
  // Room is rounded up to a multiple of 1024: 1025 bytes need 2048, and 5000 need 5120.
  struct Case {
    std::uint32_t append;
    std::uint32_t capacity;
  } cases[] = {{1, 1024}, {1024, 1024}, {1025, 2048}, {5000, 5120}};
  for (const Case& c : cases) {
    CPexByteBuffer b;
    std::vector<std::uint8_t> bytes(c.append, 7);
    EXPECT_EQ(b.Append(bytes.data(), c.append), c.append);
    EXPECT_EQ(b.Capacity(), c.capacity) << c.append;
    EXPECT_EQ(b.Length(), c.append);
  }
}

TEST(ByteBuffer, AppendPrependTakeConsume) {
  CPexByteBuffer b;
  EXPECT_EQ(b.Length(), 0u);
  b.Append("world", 5);
  b.Prepend("hello ", 6);
  EXPECT_EQ(Text(b), "hello world");
  char out[8] = {};
  EXPECT_EQ(b.Take(out, 6), 6u);
  EXPECT_EQ(std::string(out, 6), "hello ");
  EXPECT_EQ(b.Consume(1), 1u);
  EXPECT_EQ(Text(b), "orld");
  // More than held: the bytes held, then empty. Also far beyond the capacity.
  EXPECT_EQ(b.Take(out, 100000), 4u);
  EXPECT_EQ(std::string(out, 4), "orld");
  EXPECT_EQ(b.Length(), 0u);
  EXPECT_EQ(b.Take(out, 3), 0u);
}

TEST(ByteBuffer, NeverShrinksAndClearKeepsRoom) {
  CPexByteBuffer b;
  b.Clear();
  EXPECT_EQ(b.Capacity(), 1024u);
  std::vector<std::uint8_t> bytes(3000, 1);
  b.Append(bytes.data(), 3000);
  b.Consume(2999);
  EXPECT_EQ(b.Capacity(), 3072u);
  b.Clear();
  EXPECT_EQ(b.Length(), 0u);
  EXPECT_EQ(b.Capacity(), 3072u);
  // Grow gives 0 when the room already suffices, and also for a size over the limit, so 0 alone
  // does not mean failure.
  EXPECT_EQ(b.Grow(100), 0u);
  EXPECT_EQ(b.Reserve(5000), 5120u);
}

TEST(ByteBuffer, RefusesSizesBeyondTheLimit) {
  CPexByteBuffer b;
  b.Append("abc", 3);
  EXPECT_EQ(b.Grow(CPexByteBuffer::kMaxSize + 1), 0u);
  // In 32 bits 3 + 0xFFFFFFFF comes to 2, which a check on the plain sum would let through.
  EXPECT_EQ(b.Append("x", 0xFFFFFFFFu), 0u);  // would wrap; nothing is read from the source
  EXPECT_EQ(Text(b), "abc");
}

TEST(ByteBuffer, LittleEndianWords) {
  CPexByteBuffer b;
  b.AppendU32(0x04030201u);
  EXPECT_EQ(Text(b), std::string("\x01\x02\x03\x04", 4));
  EXPECT_EQ(b.ReadU32(0), 0x04030201u);
}

}  // namespace
