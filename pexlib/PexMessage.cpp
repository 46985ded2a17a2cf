/*
 * Turns messages into the bytes the transport sends, and received bytes back into messages. On the
 * way out a record is serialized, encoded, split into a chunk list and wrapped in one frame per
 * chunk. On the way in the cutter yields whole frames, which are verified and then parsed into
 * views; an assembler gathers the views into a buffer that PexDecodeMessage turns into an info and
 * message pair. A view points into the frame's own bytes, so a frame may be popped only when its
 * view is finished with. The cutter and the message assembler do no locking of their own, while
 * the reply assembler guards its state with a mutex.
 */
#include "pexlib/PexMessage.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "pexlib/PexCrc32.h"
#include "pexlib/PexLog.h"

// ---- Records -------------------------------------------------------------------------------

std::uint8_t* PexAllocMessageData(std::uint32_t size) {
  // malloc(0) may return null, which could not be told from a failed allocation, so size zero
  // still asks for one byte.
  return static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
}

void PexFreeMessageData(PexMessage* message) {
  // Setting the pointer to null makes a second call harmless, since free accepts null. The length
  // is left as it was, so a record that is used again needs a new one.
  if (message == nullptr) return;
  std::free(message->data);
  message->data = nullptr;
}

int PexCopyMessage(PexMessage* target, const PexMessage* source) {
  target->header = source->header;
  target->length = source->length;
  // Cleared before the first return, so the target never shares the source's block; two owners
  // would free it twice.
  target->data = nullptr;
  if (source->length <= 0 || source->data == nullptr) return 0;
  target->data = PexAllocMessageData(static_cast<std::uint32_t>(source->length));
  if (target->data == nullptr) {
    // The length drops to zero along with the missing block, so the target reads as an empty
    // message rather than one that promises bytes it lacks.
    target->length = 0;
    return -1;
  }
  std::memcpy(target->data, source->data, static_cast<std::uint32_t>(source->length));
  return source->length;
}

void PexDeleteMessage(PexMessage* message) {
  // The data block comes from malloc and the record from new, so each needs its own release, data
  // first. A null message passes through both.
  PexFreeMessageData(message);
  delete message;
}

int PexSerializeMessage(const PexMessage& message, CPexByteBuffer& out) {
  if (message.length < 0 || (message.length > 0 && message.data == nullptr)) return 0;
  const auto n = static_cast<std::uint32_t>(message.length);
  // Written as a subtraction because adding 28 to a very large n could wrap around and pass the
  // check.
  if (n > CPexByteBuffer::kMaxSize - kPexSerializedHeaderSize) return 0;
  out.Clear();
  // A Grow result of 0 counts as a failure only when the capacity is also too small; a buffer that
  // is already large enough goes on.
  if (out.Grow(kPexSerializedHeaderSize + n) == 0 && out.Capacity() < kPexSerializedHeaderSize + n) return 0;
  out.AppendU32(message.header.kind);
  out.AppendU32(message.header.code);
  for (std::uint32_t word : message.header.reserved) out.AppendU32(word);
  out.AppendU32(n);
  if (n != 0) out.Append(message.data, n);
  // The appends are not checked one by one; the final length shows whether all of them went in.
  // Ten data bytes, for example, must give 38.
  return out.Length() == kPexSerializedHeaderSize + n ? 1 : 0;
}

int PexParseMessage(const std::uint8_t* bytes, std::uint32_t count, PexMessage& message) {
  // The old data pointer is overwritten, not freed, so the caller passes a record that owns
  // nothing. The result is built in a local record, so a failure leaves this one empty.
  message = PexMessage{};
  if (bytes == nullptr || count < kPexSerializedHeaderSize) return 0;
  PexMessage parsed;
  parsed.header.kind = PexLoadU32(bytes);
  parsed.header.code = PexLoadU32(bytes + 4);
  for (int i = 0; i < 4; ++i) parsed.header.reserved[i] = PexLoadU32(bytes + 8 + 4 * i);
  parsed.length = static_cast<std::int32_t>(PexLoadU32(bytes + 24));
  if (parsed.length < 0) return 0;
  // The count is at least 28 here, so the subtraction cannot wrap. With 40 bytes present a length
  // of 12 is accepted and 13 is refused; bytes after the data are ignored.
  if (static_cast<std::uint32_t>(parsed.length) > count - kPexSerializedHeaderSize) return 0;
  if (parsed.length > 0) {
    parsed.data = PexAllocMessageData(static_cast<std::uint32_t>(parsed.length));
    if (parsed.data == nullptr) return 0;
    std::memcpy(parsed.data, bytes + kPexSerializedHeaderSize, static_cast<std::uint32_t>(parsed.length));
  }
  message = parsed;
  return 1;
}

// Fills exactly kPexInfoSize bytes at p. The offsets must stay the same as in PexReadInfo, which
// reads this block back from the front of a reassembled message.
void PexWriteInfo(std::uint8_t* p, const PexMessageInfo& info) {
  PexStoreU32(p, info.socket);
  PexStoreU32(p + 4, info.messageId);
  PexStoreU32(p + 8, info.replyWanted);
  PexStoreU32(p + 12, info.connectionId);
  PexStoreU32(p + 16, info.reserved[0]);
  PexStoreU32(p + 20, info.reserved[1]);
}

PexMessageInfo PexReadInfo(const std::uint8_t* p) {
  PexMessageInfo info;
  info.socket = PexLoadU32(p);
  info.messageId = PexLoadU32(p + 4);
  info.replyWanted = PexLoadU32(p + 8);
  info.connectionId = PexLoadU32(p + 12);
  info.reserved[0] = PexLoadU32(p + 16);
  info.reserved[1] = PexLoadU32(p + 20);
  return info;
}

// ---- Chunks --------------------------------------------------------------------------------

int PexSplitPacket(CPexByteBuffer& source, CPexByteBuffer& target, std::uint32_t maxChunk) {
  target.Clear();
  if (maxChunk == 0 || maxChunk > kPexMaxChunk) return 0;
  const std::uint32_t total = source.Length();
  if (total == 0) return 0;
  // Rounds up: 9000 bytes with a maxChunk of 4000 give 12999 / 4000 = 3 chunks of 4000, 4000 and
  // 1000 bytes. With three length words the target then needs 9012 bytes.
  const std::uint32_t chunks = (total + maxChunk - 1) / maxChunk;
  if (total > CPexByteBuffer::kMaxSize - 4 * chunks) return 0;
  if (target.Grow(total + 4 * chunks) == 0 && target.Capacity() < total + 4 * chunks) return 0;
  std::uint32_t pos = 0;
  while (pos < total) {
    const std::uint32_t n = std::min(maxChunk, total - pos);
    target.AppendU32(n);
    target.Append(source.At(pos), n);
    pos += n;
  }
  // Emptied only after the last chunk is copied; the early returns leave the source untouched.
  source.Clear();
  return static_cast<int>(chunks);
}

// Walks the list and appends each chunk's bytes to the target without the length words. On an
// error the target may already hold earlier chunks, so its content counts only when the result is
// not 0.
int PexJoinPacket(const std::uint8_t* source, std::uint32_t size, CPexByteBuffer& target, std::uint32_t maxChunk) {
  target.Clear();
  int chunks = 0;
  std::uint32_t pos = 0;
  // At most four trailing bytes are ignored, since they cannot hold a length word and any data. An
  // empty list therefore gives 0 without a log line.
  while (size - pos > 4) {
    const auto n = static_cast<std::int32_t>(PexLoadU32(source + pos));
    // The comparison is signed: a length word of 0xFFFFFFFF reads as -1, passes here and is
    // stopped by the n < 0 test below.
    if (n > static_cast<std::int32_t>(maxChunk)) {
      PexLog("packet length error! len = %ld", static_cast<long>(n));
      return 0;
    }
    pos += 4;
    if (n < 0 || static_cast<std::uint32_t>(n) > size - pos) {
      PexLog("packet decompose error! len = %ld", static_cast<long>(n));
      return 0;
    }
    if (n != 0 && target.Append(source + pos, static_cast<std::uint32_t>(n)) == 0) {
      PexLog("packet decompose error! len = %ld", static_cast<long>(n));
      return 0;
    }
    pos += static_cast<std::uint32_t>(n);
    ++chunks;
  }
  return chunks;
}

int PexJoinPacket(const CPexByteBuffer& source, CPexByteBuffer& target, std::uint32_t maxChunk) {
  return PexJoinPacket(source.Data(), source.Length(), target, maxChunk);
}

int PexEncodeMessage(const PexMessage& message, const std::uint8_t* key, std::uint32_t keyBits,
                     std::uint32_t cipherFlags, std::uint32_t compressFlags, std::uint32_t maxChunk,
                     CPexByteBuffer& chunks) {
  CPexByteBuffer body;
  if (!PexSerializeMessage(message, body)) return 0;
  // Measured on the serialized size, header included and before compression. PexDecodeMessage
  // applies the same limit after decoding, so a message that passes here is not refused there for
  // its size.
  if (body.Length() > kPexMaxMessageBytes) {
    PexLog("message too long to send: code %lu, %lu bytes", static_cast<unsigned long>(message.header.code),
           static_cast<unsigned long>(message.length));
    return 0;
  }
  CPexCodec codec(key, keyBits, cipherFlags, compressFlags);
  if (!codec.Process(body, kPexModeEncode)) return 0;
  return PexSplitPacket(body, chunks, maxChunk);
}

int PexDecodeMessage(const std::uint8_t* bytes, std::uint32_t count, PexMessageInfo** info, PexMessage** message,
                     const std::uint8_t* key, std::uint32_t keyBits, std::uint32_t cipherFlags,
                     std::uint32_t compressFlags, std::uint32_t maxChunk) {
  // Both results are set to null before any check, so every failing return leaves the caller with
  // nothing to free.
  if (info != nullptr) *info = nullptr;
  if (message != nullptr) *message = nullptr;
  if (bytes == nullptr || info == nullptr || message == nullptr || count < kPexInfoSize) return 0;
  CPexByteBuffer body;
  if (PexJoinPacket(bytes + kPexInfoSize, count - kPexInfoSize, body, maxChunk) == 0) return 0;
  CPexCodec codec(key, keyBits, cipherFlags, compressFlags);
  if (!codec.Process(body, kPexModeDecode) || body.Length() > kPexMaxMessageBytes) return 0;
  // The smart pointers own both blocks until everything has succeeded, so each early return frees
  // them. Only then are they released to the caller, who owns them from there on.
  auto decoded = PexMessagePtr(new (std::nothrow) PexMessage);
  auto decodedInfo = PexInfoPtr(new (std::nothrow) PexMessageInfo);
  if (!decoded || !decodedInfo) return 0;
  if (!PexParseMessage(body.Data(), body.Length(), *decoded)) return 0;
  *decodedInfo = PexReadInfo(bytes);
  *info = decodedInfo.release();
  *message = decoded.release();
  return 1;
}

// ---- Frames --------------------------------------------------------------------------------

void PexWriteFrameHeader(std::uint8_t* p, const PexFrameHeader& h) {
  // The order of this table is the wire order, each entry at 4 times its index. The crcFlag entry
  // has index 2 and so offset 8, which is 12 from the start of the frame once the length word is
  // counted. PexReadFrameHeader must list the fields in the same order.
  const std::uint32_t words[13] = {h.type,      h.sequence,  h.crcFlag,    h.crc,        h.reserved16,
                                   h.reserved20, h.messageId, h.fragment,   h.last,       h.reserved36,
                                   h.replyWanted, h.reserved44, h.reserved48};
  for (int i = 0; i < 13; ++i) PexStoreU32(p + 4 * i, words[i]);
}

PexFrameHeader PexReadFrameHeader(const std::uint8_t* p) {
  PexFrameHeader h;
  std::uint32_t* fields[13] = {&h.type,       &h.sequence,   &h.crcFlag, &h.crc,  &h.reserved16,
                               &h.reserved20, &h.messageId,  &h.fragment, &h.last, &h.reserved36,
                               &h.replyWanted, &h.reserved44, &h.reserved48};
  for (int i = 0; i < 13; ++i) *fields[i] = PexLoadU32(p + 4 * i);
  return h;
}

// A frame is [length word][header 52][n][chunk], and the length word does not count itself: 100
// chunk bytes give a length of 156 and 160 bytes in all. The frame starts at the present end of
// `out`, so several can be built one after another.
int PexBuildFrame(const std::uint8_t* chunk, std::uint32_t n, const PexFrameHeader& header, bool crc,
                  CPexByteBuffer& out) {
  if (n > kPexMaxChunk) return 0;
  const std::uint32_t start = out.Length();
  std::uint8_t prefix[4 + kPexFrameHeaderSize + 4];
  PexFrameHeader h = header;
  // Both words must be zero while the CRC is computed, because PexVerifyFrame zeroes them before
  // it computes its own. The real values are written in afterwards.
  h.crcFlag = 0;
  h.crc = 0;
  PexStoreU32(prefix, kPexFrameOverhead + n);
  PexWriteFrameHeader(prefix + 4, h);
  PexStoreU32(prefix + 4 + kPexFrameHeaderSize, n);
  if (out.Append(prefix, sizeof prefix) != sizeof prefix) return 0;
  if (n != 0 && out.Append(chunk, n) != n) return 0;
  if (crc) {
    const std::uint32_t value = PexCrc32(out.At(start), sizeof prefix + n);
    out.WriteU32(start + kPexCrcOffset, value);
    out.WriteU32(start + kPexCrcFlagOffset, 1);
  }
  return 1;
}

// With `sequence` at 10 and three chunks, the frames get sequence 11, 12 and 13, fragment 1, 2 and
// 3, and last 0, 0 and 1. After a return of -1, frames already built remain in `out` and the
// counter stays advanced.
int PexBuildMessageFrames(const CPexByteBuffer& chunks, std::uint32_t type, std::uint32_t messageId,
                          std::uint32_t replyWanted, bool crc, std::uint32_t& sequence, CPexByteBuffer& out) {
  PexFrameHeader h;
  h.type = type;
  h.messageId = messageId;
  h.replyWanted = replyWanted;
  const std::uint32_t size = chunks.Length();
  std::uint32_t pos = 0;
  int frames = 0;
  while (size - pos > 4) {
    const std::uint32_t n = chunks.ReadU32(pos);
    pos += 4;
    if (n > size - pos || n > kPexMaxChunk) return -1;
    h.sequence = ++sequence;
    h.fragment = static_cast<std::uint32_t>(++frames);
    // Uses the same limit as the loop condition: if no more than four bytes would remain, no
    // further frame follows and this one must carry the last flag.
    h.last = size - pos - n <= 4 ? 1 : 0;
    if (!PexBuildFrame(chunks.At(pos), n, h, crc, out)) return -1;
    pos += n;
  }
  return frames;
}

bool PexVerifyFrame(std::uint8_t* frame, std::uint32_t length, std::uint32_t maxChunk) {
  if (!PexFrameLengthOk(length, maxChunk)) return false;
  const std::uint32_t flag = PexLoadU32(frame + kPexCrcFlagOffset);
  if (flag == 0) return true;
  // Senders write 1; the flag word itself is outside the CRC, so any other value is a changed frame.
  if (flag != 1) return false;
  const std::uint32_t stored = PexLoadU32(frame + kPexCrcOffset);
  // The frame is changed here, so the answer of the first call is the one to keep: a second call
  // would find flag 0 and return true without computing anything.
  PexStoreU32(frame + kPexCrcFlagOffset, 0);
  PexStoreU32(frame + kPexCrcOffset, 0);
  return PexCrc32(frame, length + 4) == stored;
}

bool PexParseFrame(const std::uint8_t* frame, std::uint32_t length, PexFrameView& view) {
  if (length < kPexFrameOverhead) return false;
  view.header = PexReadFrameHeader(frame + 4);
  const auto type = static_cast<std::int32_t>(view.header.type);
  if (type != static_cast<std::int32_t>(kPexFrameMessage) && type != static_cast<std::int32_t>(kPexFrameReply))
    return false;
  // The assemblers hold ids and indexes as signed int and use 0 for "nothing yet", so values
  // outside the positive int range are refused here.
  if (static_cast<std::int32_t>(view.header.messageId) <= 0) return false;
  if (static_cast<std::int32_t>(view.header.fragment) <= 0) return false;
  view.count = PexLoadU32(frame + 4 + kPexFrameHeaderSize);
  // The count may be smaller than the space in the frame, and the view then covers just the
  // counted bytes. The view is complete only when the result is true.
  if (view.count > length - kPexFrameOverhead) return false;
  view.chunk = frame + 4 + kPexFrameHeaderSize + 4;
  return true;
}

bool CPexFrameCutter::Feed(const void* bytes, std::uint32_t count) {
  if (failed_) return false;
  if (count == 0) return true;
  return buffer_.Append(bytes, count) == count;
}

CPexFrameCutter::Result CPexFrameCutter::Peek(std::uint8_t** frame, std::uint32_t* length) {
  // Forgets the earlier peek first, so a Pop after anything but kFrame removes nothing. Peeking
  // again without a Pop gives the same frame.
  front_ = 0;
  if (failed_) return Result::kBadLength;
  if (buffer_.Length() < 4) return Result::kNeedMore;
  const std::uint32_t l = buffer_.ReadU32(0);
  if (!PexFrameLengthOk(l, maxChunk_)) {
    failed_ = true;
    return Result::kBadLength;
  }
  // At least four bytes are present, so the subtraction cannot wrap, whereas adding 4 to l might.
  if (buffer_.Length() - 4 < l) return Result::kNeedMore;
  front_ = l;
  *frame = buffer_.At(0);
  *length = l;
  return Result::kFrame;
}

void CPexFrameCutter::Pop() {
  if (front_ != 0) buffer_.Consume(front_ + 4);
  front_ = 0;
}

void CPexFrameCutter::Reset() {
  buffer_.Clear();
  front_ = 0;
  failed_ = false;
}

// ---- Reassembly ----------------------------------------------------------------------------

bool PexAppendFragment(CPexByteBuffer& buffer, const PexFrameView& frame, std::uint32_t socket,
                       std::uint32_t connectionId) {
  // The buffer becomes [info 24][n][chunk][n][chunk] and so on, which is the layout
  // PexDecodeMessage expects. The socket and connection id are taken from the first fragment's
  // call only.
  if (frame.header.fragment == 1) {
    buffer.Clear();
    PexMessageInfo info;
    info.socket = socket;
    info.messageId = frame.header.messageId;
    info.replyWanted = frame.header.replyWanted;
    info.connectionId = connectionId;
    std::uint8_t bytes[kPexInfoSize];
    PexWriteInfo(bytes, info);
    if (buffer.Append(bytes, sizeof bytes) != sizeof bytes) return false;
  }
  // std::min keeps the subtraction from wrapping when the buffer is already at the limit. The
  // extra 4 is the chunk's length word.
  if (frame.count + 4 > kPexMaxReassembled - std::min(kPexMaxReassembled, buffer.Length())) return false;
  if (buffer.AppendU32(frame.count) != 4) return false;
  return frame.count == 0 || buffer.Append(frame.chunk, frame.count) == frame.count;
}

PexAssembly CPexMessageAssembler::Add(const PexFrameView& frame, std::uint32_t socket, std::uint32_t connectionId,
                                      CPexByteBuffer& complete) {
  const auto id = static_cast<int>(frame.header.messageId);
  const auto index = static_cast<int>(frame.header.fragment);
  if (index == 1) {
    // A first fragment always starts a message, even when it ends an incomplete one: the message
    // after a truncated one is not lost with it.
    currentId_ = id;
    // The buffer needs no clearing here, because PexAppendFragment clears it for fragment 1.
    lastFragment_ = 0;
  } else if (currentId_ == 0) {
    return PexAssembly::kDropped;
  } else if (id != currentId_ || index != lastFragment_ + 1) {
    // A gap gives up the whole message: after fragment 1 of id 7, fragment 3 resets the state, and
    // fragment 4 is then dropped because nothing is in progress.
    Reset();
    return PexAssembly::kDropped;
  }
  if (!PexAppendFragment(buffer_, frame, socket, connectionId)) {
    Reset();
    return PexAssembly::kError;
  }
  lastFragment_ = index;
  if (!frame.header.last) return PexAssembly::kAppended;
  // Reset gives buffer_ a new object after the move, so the next message does not start from a
  // moved-from buffer.
  complete = std::move(buffer_);
  Reset();
  return PexAssembly::kComplete;
}

void CPexMessageAssembler::Reset() {
  currentId_ = 0;
  lastFragment_ = 0;
  buffer_ = CPexByteBuffer();
}

void CPexReplyAssembler::ClearLocked() {
  awaited_ = 0;
  fragments_ = 0;
  buffer_ = CPexByteBuffer();
}

void CPexReplyAssembler::Begin(int id) {
  std::lock_guard<std::mutex> hold(lock_);
  ClearLocked();
  awaited_ = id;
}

void CPexReplyAssembler::Get(int* id, int* fragments) {
  std::lock_guard<std::mutex> hold(lock_);
  if (id != nullptr) *id = awaited_;
  if (fragments != nullptr) *fragments = fragments_;
}

// Relies on request ids that grow: a lower id is an old answer and is ignored, while a higher one
// cannot belong to the awaited request and ends the wait.
PexAssembly CPexReplyAssembler::Add(const PexFrameView& frame, std::uint32_t socket, std::uint32_t connectionId,
                                    CPexByteBuffer& complete, int* completedId) {
  const auto id = static_cast<int>(frame.header.messageId);
  const auto index = static_cast<int>(frame.header.fragment);
  std::lock_guard<std::mutex> hold(lock_);
  if (awaited_ == 0) return PexAssembly::kError;
  if (id < awaited_) return PexAssembly::kDropped;  // late answer to an earlier request
  if (id > awaited_) {
    ClearLocked();
    return PexAssembly::kError;
  }
  // Because repeats are dropped here, a second copy of fragment 1 never reaches PexAppendFragment,
  // which would clear what has been gathered.
  if (index <= fragments_) return PexAssembly::kDropped;  // a repeat
  if (index > fragments_ + 1) {
    ClearLocked();
    return PexAssembly::kError;
  }
  if (!PexAppendFragment(buffer_, frame, socket, connectionId)) {
    ClearLocked();
    return PexAssembly::kError;
  }
  fragments_ = index;
  if (!frame.header.last) return PexAssembly::kAppended;
  complete = std::move(buffer_);
  if (completedId != nullptr) *completedId = awaited_;
  ClearLocked();
  return PexAssembly::kComplete;
}
