// Message records of the transport and the exact wire framing: the serialized message, the chunk
// list, the frames with their optional CRC, and the reassembly of messages and replies. Both ends
// of the transport (the client socket and the server end) build on these; none of it does I/O.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "pexlib/PexByteBuffer.h"
#include "pexlib/PexCodec.h"

// ---- Records -------------------------------------------------------------------------------

struct PexMessageHeader {
  std::uint32_t kind = 0;
  std::uint32_t code = 0;  // request id, reply code, notification code; 1/2 in connection events
  std::uint32_t reserved[4] = {};
};
static_assert(sizeof(PexMessageHeader) == 24);

// In memory only; owns its data block (null when length is 0).
struct PexMessage {
  PexMessageHeader header;
  std::int32_t length = 0;
  std::uint8_t* data = nullptr;
};

struct PexMessageInfo {
  std::uint32_t socket = 0;
  std::uint32_t messageId = 0;  // 0 in connection events: server messages always have an id
  std::uint32_t replyWanted = 0;
  std::uint32_t connectionId = 0;
  std::uint32_t reserved[2] = {};
};
static_assert(sizeof(PexMessageInfo) == 24);

constexpr std::uint32_t kPexSerializedHeaderSize = 28;
constexpr std::uint32_t kPexInfoSize = 24;

// Data blocks of messages; every block of a PexMessage comes from here.
std::uint8_t* PexAllocMessageData(std::uint32_t size);
void PexFreeMessageData(PexMessage* message);
// Copies header, length and a new data block; the target's old block is not freed. Returns the
// number of data bytes copied (-1 when the block cannot be had; the target then holds no data).
int PexCopyMessage(PexMessage* target, const PexMessage* source);
// Frees a heap record made by the transport together with its data.
void PexDeleteMessage(PexMessage* message);

struct PexMessageDeleter {
  void operator()(PexMessage* message) const { PexDeleteMessage(message); }
};
using PexMessagePtr = std::unique_ptr<PexMessage, PexMessageDeleter>;
using PexInfoPtr = std::unique_ptr<PexMessageInfo>;

// [header 24][i32 n][n bytes]. 0 for a negative length or a missing data block.
int PexSerializeMessage(const PexMessage& message, CPexByteBuffer& out);
// The reverse; `message` gets a new data block. 0 for a short record, a negative length or a
// length beyond the bytes present.
int PexParseMessage(const std::uint8_t* bytes, std::uint32_t count, PexMessage& message);

void PexWriteInfo(std::uint8_t* p, const PexMessageInfo& info);
PexMessageInfo PexReadInfo(const std::uint8_t* p);

// ---- Chunks --------------------------------------------------------------------------------

constexpr std::uint32_t kPexMaxChunk = 4000;
// A message's reassembled chunk list may not grow beyond this.
constexpr std::uint32_t kPexMaxReassembled = 2 * kPexMaxInflatedBytes;

// Moves the source into the target as [u32 n][n bytes] chunks of at most maxChunk bytes; returns
// the number of chunks (0 for an empty source or a max chunk outside 1..4000).
int PexSplitPacket(CPexByteBuffer& source, CPexByteBuffer& target, std::uint32_t maxChunk);
// Joins a chunk list; the number of chunks, 0 for a malformed list (logged).
int PexJoinPacket(const std::uint8_t* source, std::uint32_t size, CPexByteBuffer& target, std::uint32_t maxChunk);
int PexJoinPacket(const CPexByteBuffer& source, CPexByteBuffer& target, std::uint32_t maxChunk);

// Serialize, encode (compression, then cipher) and split: the chunk list of one message.
int PexEncodeMessage(const PexMessage& message, const std::uint8_t* key, std::uint32_t keyBits,
                     std::uint32_t cipherFlags, std::uint32_t compressFlags, std::uint32_t maxChunk,
                     CPexByteBuffer& chunks);
// A reassembled message (info + chunk list) into new info and message blocks; 1 on success, else
// 0 with both out pointers null.
int PexDecodeMessage(const std::uint8_t* bytes, std::uint32_t count, PexMessageInfo** info, PexMessage** message,
                     const std::uint8_t* key, std::uint32_t keyBits, std::uint32_t cipherFlags,
                     std::uint32_t compressFlags, std::uint32_t maxChunk);

// ---- Frames --------------------------------------------------------------------------------

constexpr std::uint32_t kPexFrameMessage = 1;
constexpr std::uint32_t kPexFrameReply = 2;
constexpr std::uint32_t kPexFrameHeaderSize = 52;
constexpr std::uint32_t kPexFrameOverhead = 56;  // L = 56 + n
constexpr std::uint32_t kPexCrcFlagOffset = 4 + 8;  // from the start of the frame
constexpr std::uint32_t kPexCrcOffset = 4 + 12;

struct PexFrameHeader {
  std::uint32_t type = 0;
  std::uint32_t sequence = 0;
  std::uint32_t crcFlag = 0;
  std::uint32_t crc = 0;
  std::uint32_t reserved16 = 0;
  std::uint32_t reserved20 = 0;
  std::uint32_t messageId = 0;
  std::uint32_t fragment = 0;
  std::uint32_t last = 0;
  std::uint32_t reserved36 = 0;
  std::uint32_t replyWanted = 0;
  std::uint32_t reserved44 = 0;
  std::uint32_t reserved48 = 0;
};

void PexWriteFrameHeader(std::uint8_t* p, const PexFrameHeader& h);
PexFrameHeader PexReadFrameHeader(const std::uint8_t* p);

// The only lengths a frame may have: a header and a non-empty chunk of at most maxChunk bytes.
inline bool PexFrameLengthOk(std::uint32_t length, std::uint32_t maxChunk) {
  return length >= kPexFrameOverhead + 1 && length <= kPexFrameOverhead + maxChunk;
}

// Appends one frame for the chunk; with `crc` the CRC-32 over the whole frame is stored.
int PexBuildFrame(const std::uint8_t* chunk, std::uint32_t n, const PexFrameHeader& header, bool crc,
                  CPexByteBuffer& out);
// Appends the frames of a whole message (one per chunk of the list), in order, numbered from
// fragment 1 with the last flag on the final one; `sequence` is the connection's frame counter.
// Returns the number of frames, or -1 when a chunk length exceeds what remains of the list.
int PexBuildMessageFrames(const CPexByteBuffer& chunks, std::uint32_t type, std::uint32_t messageId,
                          std::uint32_t replyWanted, bool crc, std::uint32_t& sequence, CPexByteBuffer& out);

// The acceptance check of a received frame (L + 4 bytes from its length word): length, then the
// CRC when the frame's flag is set. The CRC words are zeroed in place while checking.
bool PexVerifyFrame(std::uint8_t* frame, std::uint32_t length, std::uint32_t maxChunk);

struct PexFrameView {
  PexFrameHeader header;
  const std::uint8_t* chunk = nullptr;
  std::uint32_t count = 0;
};
// Reads a checked frame; false (a protocol error) for a bad type, id or index, or a count that
// does not fit in the frame.
bool PexParseFrame(const std::uint8_t* frame, std::uint32_t length, PexFrameView& view);

// Cuts a received byte stream into frames. The length word is checked as soon as its four bytes
// are there, so a bad one never makes the buffer wait for (or grow towards) a frame that is not one.
class CPexFrameCutter {
 public:
  explicit CPexFrameCutter(std::uint32_t maxChunk = kPexMaxChunk) : maxChunk_(maxChunk) {}
  enum class Result { kNeedMore, kFrame, kBadLength };

  // False when the stream has already failed or the bytes cannot be held.
  bool Feed(const void* bytes, std::uint32_t count);
  // The frame at the front (valid until Pop or Feed); kBadLength leaves the cutter failed for good.
  Result Peek(std::uint8_t** frame, std::uint32_t* length);
  void Pop();
  bool Failed() const { return failed_; }
  std::uint32_t Buffered() const { return buffer_.Length(); }
  void Reset();

 private:
  CPexByteBuffer buffer_;
  std::uint32_t maxChunk_;
  std::uint32_t front_ = 0;  // length of the frame at the front, once peeked
  bool failed_ = false;
};

// ---- Reassembly ----------------------------------------------------------------------------

enum class PexAssembly { kDropped, kAppended, kComplete, kError };

// Appends one fragment to a message being rebuilt: fragment 1 clears the buffer and writes the
// PexMessageInfo first. Fails when the message would grow past kPexMaxReassembled.
bool PexAppendFragment(CPexByteBuffer& buffer, const PexFrameView& frame, std::uint32_t socket,
                       std::uint32_t connectionId);

// Messages (type 1), one in progress at a time. The complete form is [PexMessageInfo][chunk list].
class CPexMessageAssembler {
 public:
  PexAssembly Add(const PexFrameView& frame, std::uint32_t socket, std::uint32_t connectionId,
                  CPexByteBuffer& complete);
  void Reset();
  int CurrentId() const { return currentId_; }

 private:
  int currentId_ = 0;
  int lastFragment_ = 0;
  CPexByteBuffer buffer_;
};

// Replies (type 2): armed with the awaited id before a request goes out. Thread-safe: the request
// side arms and reads it, the receive side appends; a complete reply is moved out under the same
// hold that clears the awaited id, so arming a new wait cannot slip in between.
class CPexReplyAssembler {
 public:
  // Empties the buffer and awaits `id` (0: nothing).
  void Begin(int id);
  void Get(int* id, int* fragments);
  // On kComplete `complete` holds the reply and `completedId` its id.
  PexAssembly Add(const PexFrameView& frame, std::uint32_t socket, std::uint32_t connectionId,
                  CPexByteBuffer& complete, int* completedId);

 private:
  void ClearLocked();
  std::mutex lock_;
  int awaited_ = 0;
  int fragments_ = 0;
  CPexByteBuffer buffer_;
};
