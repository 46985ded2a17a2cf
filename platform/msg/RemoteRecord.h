// The record that travels between processes (see Remote.h for the layout) and the reader that
// takes it off a connection piece by piece, checking every field before a byte of the block is
// stored. Kept apart from the socket code so the fuzz program drives the same reader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plat::detail {

constexpr std::uint32_t kRemoteMagic = 0x534D4B5Au;  // "ZKMS" in byte order
constexpr std::uint32_t kKindCopyData = 1;
constexpr std::uint32_t kKindPost = 2;
constexpr std::uint32_t kKindAlive = 3;
constexpr std::uint32_t kAnswerBit = 0x80;
constexpr std::uint32_t kStatusDone = 0;
constexpr std::uint32_t kStatusNoWindow = 1;
constexpr std::uint32_t kStatusRefused = 2;
constexpr std::size_t kRecordSize = 24;

struct RemoteRecord {
  std::uint32_t magic = kRemoteMagic;
  std::uint32_t kind = 0;
  std::uint32_t target = 0;
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  std::uint32_t c = 0;
};

std::array<std::uint8_t, kRecordSize> EncodeRecord(const RemoteRecord& r);
RemoteRecord DecodeRecord(const std::uint8_t* bytes);

// Reads one request addressed to `window`.
class RequestReader {
 public:
  enum class State { kNeedMore, kComplete, kRefused };

  RequestReader(std::uint32_t window, std::uint32_t maxBlock) : window_(window), maxBlock_(maxBlock) {}

  // Where the next bytes go; never empty while the state is kNeedMore.
  std::span<std::uint8_t> Space();
  // After n bytes (at most Space().size()) were written into Space().
  State Took(std::size_t n);

  State state() const { return state_; }
  bool started() const { return headHave_ > 0; }
  const RemoteRecord& record() const { return record_; }
  std::vector<std::uint8_t>& block() { return block_; }
  // Why a record was refused, for the log; and whether the caller should still be told.
  const std::string& why() const { return why_; }
  bool answerRefusal() const { return answerRefusal_; }

 private:
  State Refuse(std::string why, bool answer);

  std::uint32_t window_;
  std::uint32_t maxBlock_;
  State state_ = State::kNeedMore;
  std::uint8_t head_[kRecordSize] = {};
  std::size_t headHave_ = 0;
  RemoteRecord record_;
  std::vector<std::uint8_t> block_;
  std::size_t blockHave_ = 0;
  std::string why_;
  bool answerRefusal_ = false;
};

}  // namespace plat::detail
