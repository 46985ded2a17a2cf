// Encoding and reading of the records between processes.

#include "platform/msg/RemoteRecord.h"

namespace plat::detail {
namespace {

// Turns a record into 24 little-endian bytes and back, and reads one incoming request piece by
// piece. The reader works in turns: Space() says where the next bytes go, Took() counts them in.
// The head is gathered and checked as a whole before Space() moves on to the block. Complete and
// refused are final: Space() is then empty and Took() changes nothing.
void PutU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t GetU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

}  // namespace

std::array<std::uint8_t, kRecordSize> EncodeRecord(const RemoteRecord& r) {
  std::array<std::uint8_t, kRecordSize> out{};
  const std::uint32_t words[6] = {r.magic, r.kind, r.target, r.a, r.b, r.c};
  for (int i = 0; i < 6; ++i) PutU32(out.data() + 4 * i, words[i]);
  return out;
}

RemoteRecord DecodeRecord(const std::uint8_t* p) {
  return RemoteRecord{GetU32(p), GetU32(p + 4), GetU32(p + 8), GetU32(p + 12), GetU32(p + 16), GetU32(p + 20)};
}

std::span<std::uint8_t> RequestReader::Space() {
  if (state_ != State::kNeedMore) return {};
  if (headHave_ < kRecordSize) return {head_ + headHave_, kRecordSize - headHave_};
  return {block_.data() + blockHave_, block_.size() - blockHave_};
}

RequestReader::State RequestReader::Refuse(std::string why, bool answer) {
  why_ = std::move(why);
  answerRefusal_ = answer;
  block_.clear();
  return state_ = State::kRefused;
}

RequestReader::State RequestReader::Took(std::size_t n) {
  if (state_ != State::kNeedMore) return state_;
  if (n > Space().size()) return Refuse("reader overrun", false);
  if (headHave_ < kRecordSize) {
    headHave_ += n;
    if (headHave_ < kRecordSize) return state_;
    record_ = DecodeRecord(head_);
    if (record_.magic != kRemoteMagic) return Refuse("bad magic", false);
    if (record_.target != window_) return Refuse("wrong target " + std::to_string(record_.target), false);
    switch (record_.kind) {
      case kKindCopyData:
        // Checked before resize(), so the length a sender claims cannot make the reader allocate
        // more than maxBlock_ bytes. This is the one refusal that is marked to be answered.
        if (record_.c > maxBlock_) return Refuse("block of " + std::to_string(record_.c) + " bytes is too large", true);
        block_.resize(record_.c);
        break;
      case kKindPost:
      case kKindAlive:
        break;
      default:
        return Refuse("unknown kind " + std::to_string(record_.kind), false);
    }
  } else {
    blockHave_ += n;
  }
  // A post, or copy data with c = 0, is complete with its head, since both sides are 0. With c =
  // 10 the head leaves 0 against 10, and ten more bytes are needed.
  if (blockHave_ == block_.size()) state_ = State::kComplete;
  return state_;
}

}  // namespace plat::detail
