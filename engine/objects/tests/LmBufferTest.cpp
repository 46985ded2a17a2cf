/*
 * Checks how a byte buffer grows, clamps its cursor and counts its size, and then the start values
 * and messages of the engine records. A write lands at the cursor and moves it on, and the size is
 * the furthest byte written, so each check builds on the seeks and writes before it in the same
 * test. The buffer tests never leave the size equal to the capacity.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/objects/EngineRecords.h"
#include "engine/objects/LmBuffer.h"

TEST(LmBuffer, GrowsByDoublingWithAZeroTail) {
  CLmBuffer buffer;
  EXPECT_EQ(buffer.GetCapacity(), 32);
  std::string forty(40, 'k');
  EXPECT_EQ(buffer.Write(forty.data(), 40), 40);
  EXPECT_EQ(buffer.GetCapacity(), 64);
  EXPECT_EQ(std::memcmp(buffer.GetData(), forty.data(), 40), 0);
  for (int i = 40; i < 64; ++i) ASSERT_EQ(buffer.GetData()[i], 0) << i;
  EXPECT_EQ(buffer.GetCursor(), buffer.GetData() + 40);
  std::string more(24, 'm');
  EXPECT_EQ(buffer.Write(more.data(), 24), 64);  // 40 + 24 reaches the capacity: grows first
  EXPECT_EQ(buffer.GetCapacity(), 128);
}

TEST(LmBuffer, CursorStaysInsideTheWrittenBytes) {
  CLmBuffer buffer;
  buffer.Write("abcdef", 6);
  // The position just past the last byte is valid, since that is where an append starts; one
  // further gives null.
  EXPECT_EQ(buffer.At(6), buffer.GetData() + 6);
  EXPECT_EQ(buffer.At(7), nullptr);
  EXPECT_EQ(buffer.At(-1), nullptr);
  buffer.Seek(100);
  EXPECT_EQ(buffer.GetCursor(), buffer.GetData() + 6);
  buffer.Seek(2);
  buffer.Advance(1000);  // a replay file claiming more than it holds
  EXPECT_EQ(buffer.GetCursor(), buffer.GetData() + 6);
  buffer.Advance(-1000);
  EXPECT_EQ(buffer.GetCursor(), buffer.GetData());
}

TEST(LmBuffer, WriteAfterSeekOverwritesAndCountsOnlyNewBytes) {
  CLmBuffer buffer;
  buffer.Write("abcdef", 6);
  buffer.Seek(2);
  // Replaces bytes 2 and 3, so the size stays 6.
  EXPECT_EQ(buffer.Write("XY", 2), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetData()), 6), "abXYef");
  // A write that grows the buffer after a Seek still lands at the cursor.
  buffer.Seek(4);
  std::string long40(40, 'z');
  // From 4, 40 bytes end at 44, past the first capacity of 32. The old bytes before the cursor
  // have to survive the growth.
  EXPECT_EQ(buffer.Write(long40.data(), 40), 44);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetData()), 5), "abXYz");
  // Null data or a negative length writes nothing and returns the size as it was.
  EXPECT_EQ(buffer.Write(nullptr, 3), 44);
  EXPECT_EQ(buffer.Write("q", -1), 44);

  buffer.Reset();
  EXPECT_EQ(buffer.GetSize(), 0);
  EXPECT_EQ(buffer.GetData()[0], 0);
  buffer.Free();
  EXPECT_EQ(buffer.Write("ab", 2), 2);  // usable again after Free
}

TEST(EngineRecords, StartValuesAndMessages) {
  ObjectState state;
  EXPECT_EQ(state.x, -100000.0);
  EXPECT_EQ(state.y, -100000.0);
  EXPECT_EQ(state.alpha, 1.0);
  EXPECT_EQ(state.z, 0.0);
  EXPECT_EQ(state.flags, 0u);
  EXPECT_EQ(state.shown, 0);
  EXPECT_EQ(state.clip.right, 0);

  int local = 3;
  EngineMessage m;
  MakeEngineMessage(m, 1002, kEvHeapBlock, reinterpret_cast<LmParam>(&local), -1);
  EXPECT_EQ(*reinterpret_cast<int*>(m.param1), 3);  // parameters hold full addresses
  EXPECT_EQ(m.param2, -1);
  static_assert(sizeof(LmParam) == sizeof(void*));
}
