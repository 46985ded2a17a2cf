// The message sequencer: one message out at a time, the rest in order after each Next.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/objects/LmSequencer.h"
#include "engine/objects/tests/ObjectTestSupport.h"

namespace {

class SequencerTest : public ::testing::Test {
 protected:
  SequencerTest() {
    target->onMessage = [this](const EngineMessage& m) {
      std::string text = m.param2 > 0 ? std::string(reinterpret_cast<const char*>(m.param1), m.param2) : "";
      delivered.push_back(std::to_string(m.code) + ":" + text);
      FreeMessageBlock(reinterpret_cast<void*>(m.param1));  // the payload copy is the receiver's
    };
  }
  int Id() const { return static_cast<int>(target->GetId()); }

  EngineFixture f;
  CLmSequencer* sequencer = f.Add<CLmSequencer>(0, 0, 0, 0);
  TestObject* target = f.Add(0, 0, 0, 0);
  std::vector<std::string> delivered;
};

TEST_F(SequencerTest, OneAtATimeInOrderThenIdle) {
  EXPECT_EQ(sequencer->Add(Id(), 80000001, "ab", 2), 1);
  EXPECT_EQ(sequencer->Add(Id(), 80000002, "cd", 2), 1);
  EXPECT_EQ(sequencer->Add(Id(), 80000003, nullptr, 0), 1);
  f.Run();
  EXPECT_EQ(delivered, (std::vector<std::string>{"80000001:ab"}));
  EXPECT_EQ(sequencer->Next(), 1);
  EXPECT_EQ(sequencer->Next(), 1);
  f.Run();
  EXPECT_EQ(delivered, (std::vector<std::string>{"80000001:ab", "80000002:cd", "80000003:"}));
  EXPECT_EQ(target->received[2].param1, 0);
  EXPECT_EQ(target->received[2].param2, 0);
  EXPECT_EQ(sequencer->Next(), 0);
  EXPECT_EQ(sequencer->IsBusy(), 0);
}

TEST_F(SequencerTest, StopHoldsTheNextAddUntilNext) {
  sequencer->Stop();
  sequencer->Add(Id(), 80000001, "x", 1);
  f.Run();
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(sequencer->QueuedCount(), 1u);
  EXPECT_EQ(sequencer->Next(), 1);
  f.Run();
  EXPECT_EQ(delivered, (std::vector<std::string>{"80000001:x"}));
}

TEST_F(SequencerTest, DestructionFreesQueuedPayloadsOnly) {
  sequencer->Add(Id(), 80000001, "posted", 6);
  sequencer->Add(Id(), 80000002, "queued", 6);
  // The queued copy is freed with the sequencer; the posted one reaches its receiver (the
  // sanitizer build shows a leak or a double free).
  f.registry->DeleteObject(sequencer->GetId());
  f.Run();
  EXPECT_EQ(delivered, (std::vector<std::string>{"80000001:posted"}));
}

TEST_F(SequencerTest, AReceiverDeletedBeforeItsTurnCostsNeitherPayloadNorTheNextMessage) {
  TestObject* other = f.Add(0, 0, 0, 0);
  std::vector<std::string> got;
  other->onMessage = [&](const EngineMessage& m) {
    got.push_back(std::string(reinterpret_cast<const char*>(m.param1), m.param2));
    FreeMessageBlock(reinterpret_cast<void*>(m.param1));
  };
  // Accepted and on its way, then the receiver goes: its copy is freed here (the sanitizer build
  // shows a leak otherwise) and the queue moves on by itself.
  sequencer->Add(Id(), 80000001, "orphan", 6);
  sequencer->Add(static_cast<int>(other->GetId()), 80000002, "next", 4);
  f.registry->DeleteObject(target->GetId());
  f.Run();
  f.Run();
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(got, (std::vector<std::string>{"next"}));
  EXPECT_EQ(sequencer->IsBusy(), 1);  // "next" waits for its receiver's Next
  EXPECT_EQ(sequencer->Next(), 0);
  EXPECT_EQ(sequencer->IsBusy(), 0);
}

TEST(Sequencer, AnUnregisteredSequencerDoesNotStall) {
  CLmSequencer loose;
  EXPECT_EQ(loose.Add(5, 80000001, "lost", 4), 0);  // nothing could be posted: idle, copy freed
  EXPECT_EQ(loose.Add(5, 80000002, "lost", 4), 0);
  EXPECT_EQ(loose.QueuedCount(), 0u);
}

}  // namespace
