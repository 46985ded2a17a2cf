/*
 * Drives the message framing code in both directions. Messages are encoded into chunk lists and
 * wrapped in frames, which are compared with bytes built by hand; the way back cuts a stream into
 * frames, verifies and parses them, joins the fragments and decodes the result. Frames performs
 * the sending half in one call, and Split with View turns its output into parsed fragments for the
 * message and reply assemblers. Test messages borrow their data from a vector of the caller, while
 * decoded ones are owned by the test and must be deleted.
 */
#include "pexlib/PexMessage.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "pexlib/PexLog.h"

namespace {

const std::uint8_t kKey[16] = {'z', 'e', 'l', 'k', '-', 't', 'e', 's', 't', '-', 'k', 'e', 'y', '-', '0', '1'};

std::vector<std::uint8_t> Contents(const CPexByteBuffer& b) { return {b.Data(), b.Data() + b.Length()}; }
// Writes the low byte first whatever the host's byte order: 140 becomes 8C 00 00 00.
void Put(std::vector<std::uint8_t>& v, std::uint32_t w) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
}

// The message only points into storage, so the vector must outlive it and must not be resized
// meanwhile. The byte pattern repeats after 256 bytes, and a 4000-byte chunk is no multiple of
// that, so swapped or lost chunks show up in a comparison. Size 0 gives a null data pointer.
PexMessage MakeMessage(std::uint32_t code, std::uint32_t size, std::vector<std::uint8_t>& storage) {
  storage.resize(size);
  for (std::uint32_t i = 0; i < size; ++i) storage[i] = static_cast<std::uint8_t>(i * 13 + 1);
  PexMessage m;
  m.header.code = code;
  m.length = static_cast<std::int32_t>(size);
  m.data = size ? storage.data() : nullptr;
  return m;
}

// One whole message through the sender's steps into a frame stream.
CPexByteBuffer Frames(const PexMessage& m, std::uint32_t cipher, std::uint32_t compress, std::uint32_t messageId,
                      std::uint32_t type = kPexFrameMessage, bool crc = true, std::uint32_t maxChunk = kPexMaxChunk) {
  CPexByteBuffer chunks, out;
  EXPECT_GT(PexEncodeMessage(m, kKey, 128, cipher, compress, maxChunk, chunks), 0);
  std::uint32_t sequence = 0;
  EXPECT_GT(PexBuildMessageFrames(chunks, type, messageId, 1, crc, sequence, out), 0);
  return out;
}

TEST(Framing, EmptyMessageOnTheGameLinkIsOne144ByteFrame) {
  PexMessage m;
  m.header.code = 201001;
  const CPexByteBuffer frames = Frames(m, kPexCipherLayer, 0, 1);
  // Layer by layer: 28 bytes of serialized message and 20 of compression header make 48, which
  // encrypt to 64; the 20-byte cipher header brings the chunk to 84. The chunk's count word, 52
  // bytes of frame header and the length word add 4 + 52 + 4, giving 144.
  ASSERT_EQ(frames.Length(), 144u);

  // The same bytes built independently: inner layers, AES-128-ECB by libcrypto, CRC by zlib.
  std::vector<std::uint8_t> plain;
  for (std::uint32_t w : {0u, 28u, 0u, 0u, 28u}) Put(plain, w);  // compression layer, not applied
  for (std::uint32_t w : {0u, 201001u, 0u, 0u, 0u, 0u, 0u}) Put(plain, w);  // serialized message
  plain.resize(64, 0);  // the zero block after 48 whole bytes
  std::vector<std::uint8_t> cipher(64);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, kKey, nullptr);
  // With padding on, libcrypto would hold a further 16-byte block for the final call. Turned off,
  // 64 bytes in give 64 bytes out of the single update, and no final call is needed.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, cipher.data(), &len, plain.data(), 64);
  EVP_CIPHER_CTX_free(ctx);
  ASSERT_EQ(len, 64);

  std::vector<std::uint8_t> want;
  // The length word does not count itself: 144 - 4 = 140.
  Put(want, 140);
  for (std::uint32_t w : {1u, 1u, 0u, 0u, 0u, 0u, 1u, 1u, 1u, 0u, 1u, 0u, 0u}) Put(want, w);
  Put(want, 84);
  // The cipher header keeps both sizes, 48 before the zero block was added and 64 after, so the
  // receiver can cut the added bytes off again.
  for (std::uint32_t w : {kPexCipherLayer, 48u, 0u, 0u, 64u}) Put(want, w);
  want.insert(want.end(), cipher.begin(), cipher.end());
  ASSERT_EQ(want.size(), 144u);
  // The CRC covers the whole frame, length word included, while the flag and the CRC field are
  // still zero. Both are filled in afterwards, so a checker has to compute over zeros in those
  // places too.
  const auto crc = static_cast<std::uint32_t>(crc32(0, want.data(), 144));
  want[12] = 1;
  for (int i = 0; i < 4; ++i) want[16 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  EXPECT_EQ(Contents(frames), want);
}

// A chunk may be filled exactly: 3932 + 68 = 4000 stays in one, and one byte more opens a second
// chunk holding that single byte. Likewise 7932 + 68 = 8000 gives two full chunks with no empty
// one after them.
TEST(Framing, ChunkBoundaries) {
  // With both layers off the encoded message is 40 + 28 + data bytes.
  struct Case {
    std::uint32_t data;
    std::vector<std::uint32_t> chunks;
  } cases[] = {{3932, {4000}}, {3933, {4000, 1}}, {0, {68}}, {7932, {4000, 4000}}, {7933, {4000, 4000, 1}}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> storage;
    const PexMessage m = MakeMessage(7, c.data, storage);
    CPexByteBuffer chunks;
    ASSERT_EQ(PexEncodeMessage(m, nullptr, 0, 0, 0, kPexMaxChunk, chunks), static_cast<int>(c.chunks.size()));
    CPexByteBuffer frames;
    std::uint32_t sequence = 10;
    ASSERT_EQ(PexBuildMessageFrames(chunks, kPexFrameMessage, 5, 0, false, sequence, frames),
              static_cast<int>(c.chunks.size()));
    std::uint32_t pos = 0;
    for (std::size_t i = 0; i < c.chunks.size(); ++i) {
      const std::uint32_t n = c.chunks[i];
      // The length counts 52 header bytes, the 4-byte count word and the chunk. The next frame
      // begins 60 + n further on because the length word itself comes on top.
      ASSERT_EQ(frames.ReadU32(pos), 56 + n);
      const PexFrameHeader h = PexReadFrameHeader(frames.At(pos + 4));
      // The counter is raised before it is used: it starts at 10, so the first frame carries 11.
      // It is passed by reference and runs on across frames.
      EXPECT_EQ(h.sequence, 11 + i);
      EXPECT_EQ(h.messageId, 5u);
      EXPECT_EQ(h.fragment, i + 1);
      EXPECT_EQ(h.last, i + 1 == c.chunks.size() ? 1u : 0u);
      EXPECT_EQ(h.crcFlag, 0u);
      EXPECT_EQ(frames.ReadU32(pos + 56), n);
      pos += 60 + n;
    }
    EXPECT_EQ(pos, frames.Length());
  }
}

// The lower limit is 57, that is 56 fixed bytes and a chunk of at least one byte; the upper is 56
// + 4000. Values with the top bit set must fail as well, whether they are read as negative or as
// huge.
TEST(Framing, LengthAcceptance) {
  const std::pair<std::uint32_t, bool> cases[] = {{0, false},    {24, false},   {56, false},  {57, true},
                                                  {4056, true},  {4057, false}, {0x80000000u, false},
                                                  {0xFFFFFFFFu, false}};
  for (auto [length, ok] : cases) EXPECT_EQ(PexFrameLengthOk(length, kPexMaxChunk), ok) << length;
  // The upper limit follows the chunk size passed in: 56 + 100 = 156.
  EXPECT_TRUE(PexFrameLengthOk(156, 100));
  EXPECT_FALSE(PexFrameLengthOk(157, 100));
}

TEST(Framing, EveryChangedByteOfAProtectedFrameFailsTheCheck) {
  std::vector<std::uint8_t> storage;
  const CPexByteBuffer frames = Frames(MakeMessage(3, 50, storage), kPexCipherLayer, 0, 1);
  const auto good = Contents(frames);
  const std::uint32_t length = PexLoadU32(good.data());
  {
    auto copy = good;
    EXPECT_TRUE(PexVerifyFrame(copy.data(), length, kPexMaxChunk));
  }
  // A single flipped bit always changes a CRC-32, so none of these copies can pass by chance. Each
  // round starts from the good bytes again, which keeps the changes from adding up.
  for (std::size_t i = 0; i < good.size(); ++i) {
    auto copy = good;
    copy[i] ^= 0x01;
    // The first four bytes are the length itself, so it has to be read again from the changed
    // copy. Here 188 becomes 189, and 189 + 4 is one more than the 192 bytes present.
    const std::uint32_t l = PexLoadU32(copy.data());
    // Clearing the flag byte turns the check off; that is the one accepted change.
    const bool flagCleared = i == kPexCrcFlagOffset;
    // A longer length word is a frame that has not fully arrived; a shorter one is checked as read.
    const bool ok = PexFrameLengthOk(l, kPexMaxChunk) && l + 4 <= copy.size() &&
                    PexVerifyFrame(copy.data(), l, kPexMaxChunk);
    EXPECT_EQ(ok, flagCleared) << "byte " << i;
  }
  // A frame without CRC is accepted as it is.
  std::vector<std::uint8_t> storage2;
  auto plain = Contents(Frames(MakeMessage(3, 50, storage2), kPexCipherLayer, 0, 1, kPexFrameMessage, false));
  EXPECT_TRUE(PexVerifyFrame(plain.data(), PexLoadU32(plain.data()), kPexMaxChunk));
}

TEST(Framing, ParseRejectsBadTypeIdIndexAndCount) {
  std::vector<std::uint8_t> storage;
  // Built without CRC and layers, so that only the parser's own rules decide about the overwritten
  // words.
  const auto good = Contents(Frames(MakeMessage(3, 10, storage), 0, 0, 1, kPexFrameMessage, false));
  const std::uint32_t length = PexLoadU32(good.data());
  struct Case {
    const char* what;
    // Offsets count from the length word, hence 4 + 24 for a field 24 bytes into the header. The
    // chunk here is 68 + 10 = 78 bytes and the length 134, so a count of 78 just fits and 79 would
    // reach past the frame.
    std::uint32_t offset, value;
    bool ok;
  } cases[] = {{"type 2", 4, 2, true},           {"type 0", 4, 0, false},        {"type 3", 4, 3, false},
               {"id 0", 4 + 24, 0, false},       {"id negative", 4 + 24, 0x80000001u, false},
               {"index 0", 4 + 28, 0, false},    {"index negative", 4 + 28, 0xFFFFFFFFu, false},
               {"count = L - 56", 56, length - 56, true}, {"count beyond", 56, length - 55, false},
               {"count huge", 56, 0xFFFFFFF0u, false}};
  // The huge count guards against wrapping: in 32 bits 0xFFFFFFF0 + 56 is 40, which would look
  // smaller than the length. The parser's comparison must not be rewritten as such a sum.
  for (const Case& c : cases) {
    auto copy = good;
    PexStoreU32(copy.data() + c.offset, c.value);
    PexFrameView view;
    EXPECT_EQ(PexParseFrame(copy.data(), length, view), c.ok) << c.what;
  }
}

TEST(Framing, JoinRefusesMalformedChunkLists) {
  PexLogInit(nullptr, 0x8);  // keep the expected error lines out of files
  struct Case {
    const char* what;
    std::vector<std::uint32_t> words;  // chunk lengths; each followed by that many bytes unless cut
    std::uint32_t cut;                 // bytes removed from the end
    int chunks;
  } cases[] = {{"two chunks", {3, 5}, 0, 2},
               {"over max chunk", {4001}, 0, 0},
               {"negative", {0xFFFFFFFFu}, 0, 0},
               {"longer than what remains", {10}, 1, 0},
               {"trailing 1-4 bytes ignored", {3}, 0, 1}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> list;
    for (std::uint32_t n : c.words) {
      Put(list, n);
      // The guard keeps the 0xFFFFFFFF case from inserting four gigabytes; that case consists of
      // its length word alone.
      if (n <= 4001) list.insert(list.end(), n, 0xAB);
    }
    list.resize(list.size() - c.cut);
    // Read as a length these four bytes would be 67305985, far over the chunk limit. The case
    // passes only because a length word with nothing behind it is not looked at.
    if (std::string(c.what) == "trailing 1-4 bytes ignored") list.insert(list.end(), {1, 2, 3, 4});
    CPexByteBuffer out;
    EXPECT_EQ(PexJoinPacket(list.data(), static_cast<std::uint32_t>(list.size()), out, kPexMaxChunk), c.chunks)
        << c.what;
  }
  PexLogInit(nullptr, kPexLogDefaultFlags);
}

TEST(Framing, DecodeChecksTheSerializedLength) {
  // Reassembled form: info, then the chunk list of an encoding with both layers off.
  auto reassembled = [](std::int32_t length, std::uint32_t dataBytes) {
    std::vector<std::uint8_t> body;
    // Six words and the length make up the 28-byte serialized header; the second word is the code,
    // checked as 9 after decoding.
    for (std::uint32_t w : {0u, 9u, 0u, 0u, 0u, 0u}) Put(body, w);
    Put(body, static_cast<std::uint32_t>(length));
    body.insert(body.end(), dataBytes, 0x11);
    CPexByteBuffer b;
    b.Append(body.data(), static_cast<std::uint32_t>(body.size()));
    // With both layers off the codec still puts its two 20-byte headers in front, and the decoder
    // expects them there.
    CPexCodec codec(nullptr, 0, 0, 0);
    EXPECT_EQ(codec.Process(b, kPexModeEncode), 1);
    CPexByteBuffer chunks;
    PexSplitPacket(b, chunks, kPexMaxChunk);
    std::vector<std::uint8_t> out(24, 0);
    PexStoreU32(out.data() + 4, 77);
    out.insert(out.end(), chunks.Data(), chunks.Data() + chunks.Length());
    return out;
  };
  struct Case {
    std::int32_t length;
    std::uint32_t dataBytes;
    bool ok;
  } cases[] = {{0, 0, true}, {5, 5, true}, {5, 4, false}, {-1, 4, false}, {0x7FFFFFFF, 8, false}};
  // The length must agree with the bytes really present: 5 announced with 4 there fails.
  // 0x7FFFFFFF is the case where adding the 28 header bytes would overflow a signed 32-bit sum, so
  // it must be refused before such a sum is trusted.
  for (const Case& c : cases) {
    const auto bytes = reassembled(c.length, c.dataBytes);
    // The pointers start out as 1 so that a failed decode is seen to set them to null itself,
    // rather than leave them as they were.
    PexMessageInfo* info = reinterpret_cast<PexMessageInfo*>(1);
    PexMessage* message = reinterpret_cast<PexMessage*>(1);
    const int rc = PexDecodeMessage(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &info, &message, kKey,
                                    128, 0, 0, kPexMaxChunk);
    EXPECT_EQ(rc == 1, c.ok) << c.length;
    if (rc == 1) {
      EXPECT_EQ(info->messageId, 77u);
      EXPECT_EQ(message->header.code, 9u);
      EXPECT_EQ(message->length, c.length);
      EXPECT_EQ(message->data == nullptr, c.length == 0);
      // After a success the caller owns both results; the message goes through PexDeleteMessage
      // because it has its data buffer as well.
      delete info;
      PexDeleteMessage(message);
    } else {
      EXPECT_EQ(info, nullptr);
      EXPECT_EQ(message, nullptr);
    }
  }
  PexMessageInfo* info = nullptr;
  PexMessage* message = nullptr;
  const std::uint8_t shortBytes[10] = {};
  // Ten bytes cannot even hold the 24-byte info in front.
  EXPECT_EQ(PexDecodeMessage(shortBytes, 10, &info, &message, kKey, 128, 0, 0, kPexMaxChunk), 0);
}

TEST(Framing, OneSizeCapForBothEndsCheckedWhenSending) {
  // The encoder's chunks with the 24-byte info in front: what the receiver reassembles.
  const auto decode = [](const CPexByteBuffer& chunks, std::uint32_t compress) {
    std::vector<std::uint8_t> bytes(24, 0);
    bytes.insert(bytes.end(), chunks.Data(), chunks.Data() + chunks.Length());
    PexMessageInfo* info = nullptr;
    PexMessage* message = nullptr;
    const int rc = PexDecodeMessage(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &info, &message, kKey,
                                    128, kPexCipherLayer, compress, kPexMaxChunk);
    const std::int32_t length = rc ? message->length : -1;
    // After a refused decode both pointers are null, and these two calls then do nothing.
    delete info;
    PexDeleteMessage(message);
    return length;
  };
  // The cap applies to the serialized message, header included, so the largest data length is the
  // cap less that header.
  const std::uint32_t most = kPexMaxMessageBytes - kPexSerializedHeaderSize;
  std::vector<std::uint8_t> storage(most + 1, 0x5A);  // compresses well: the inflate cap is what counts
  for (std::uint32_t compress : {0u, kPexCompressLayer}) {
    SCOPED_TRACE(compress);
    PexMessage m;
    m.header.code = 7;
    m.data = storage.data();
    m.length = static_cast<std::int32_t>(most);
    CPexByteBuffer chunks;
    ASSERT_GT(PexEncodeMessage(m, kKey, 128, kPexCipherLayer, compress, kPexMaxChunk, chunks), 0);
    EXPECT_EQ(decode(chunks, compress), static_cast<std::int32_t>(most));
    // One byte more is refused by the sender, compressed or not, before anything goes out.
    m.length = static_cast<std::int32_t>(most + 1);
    CPexByteBuffer refused;
    EXPECT_EQ(PexEncodeMessage(m, kKey, 128, kPexCipherLayer, compress, kPexMaxChunk, refused), 0);
    EXPECT_EQ(refused.Length(), 0u);
    // A peer without the check gets the same answer from this receiver either way.
    CPexByteBuffer body;
    // Serializing does not check the cap, only PexEncodeMessage does. Going through the single
    // steps by hand is what lets an oversized message reach the decoder here.
    ASSERT_EQ(PexSerializeMessage(m, body), 1);
    CPexCodec codec(kKey, 128, kPexCipherLayer, compress);
    ASSERT_EQ(codec.Process(body, kPexModeEncode), 1);
    CPexByteBuffer oversized;
    ASSERT_GT(PexSplitPacket(body, oversized, kPexMaxChunk), 0);
    EXPECT_EQ(decode(oversized, compress), -1);
  }
}

TEST(Framing, CutterFindsFramesAcrossReadsAndRefusesBadLengthsAtOnce) {
  std::vector<std::uint8_t> s1, s2;
  const auto a = Contents(Frames(MakeMessage(1, 10, s1), kPexCipherLayer, 0, 1));
  const auto b = Contents(Frames(MakeMessage(2, 5000, s2), kPexCipherLayer, 0, 2));  // two frames
  std::vector<std::uint8_t> stream = a;
  stream.insert(stream.end(), b.begin(), b.end());

  auto countFrames = [&](std::size_t piece) {
    CPexFrameCutter cutter;
    int frames = 0;
    for (std::size_t pos = 0; pos < stream.size(); pos += piece) {
      const std::size_t n = std::min(piece, stream.size() - pos);
      EXPECT_TRUE(cutter.Feed(stream.data() + pos, static_cast<std::uint32_t>(n)));
      std::uint8_t* frame;
      std::uint32_t length;
      // Peek leaves the frame in the buffer and Pop removes it, so the frame pointer is used
      // before Pop. The loop is needed because one read can complete several frames.
      while (cutter.Peek(&frame, &length) == CPexFrameCutter::Result::kFrame) {
        EXPECT_TRUE(PexVerifyFrame(frame, length, kPexMaxChunk));
        cutter.Pop();
        ++frames;
      }
    }
    EXPECT_EQ(cutter.Buffered(), 0u);
    return frames;
  };
  EXPECT_EQ(countFrames(stream.size()), 3);  // all in one read
  EXPECT_EQ(countFrames(1), 3);               // byte by byte
  EXPECT_EQ(countFrames(1000), 3);

  for (std::uint32_t bad : {0u, 24u, 56u, 4057u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    CPexFrameCutter cutter;
    std::uint8_t word[4];
    PexStoreU32(word, bad);
    // The four length bytes alone must settle it, before any of the body arrives. After a bad
    // length the start of the next frame cannot be known, so the cutter stays failed and refuses
    // further input.
    cutter.Feed(word, 4);
    std::uint8_t* frame;
    std::uint32_t length;
    EXPECT_EQ(cutter.Peek(&frame, &length), CPexFrameCutter::Result::kBadLength) << bad;
    EXPECT_FALSE(cutter.Feed(word, 4));
  }
}

// Frames of a message, parsed, for the assemblers.
struct Fragments {
  std::vector<std::vector<std::uint8_t>> frames;
  PexFrameView View(std::size_t i) const {
    PexFrameView v;
    EXPECT_TRUE(PexParseFrame(frames[i].data(), PexLoadU32(frames[i].data()), v));
    return v;
  }
};

Fragments Split(const CPexByteBuffer& stream) {
  Fragments f;
  std::uint32_t pos = 0;
  while (pos < stream.Length()) {
    const std::uint32_t l = stream.ReadU32(pos);
    // A frame takes its length plus the four bytes of the length word, and the next one follows
    // directly.
    f.frames.emplace_back(stream.At(pos), stream.At(pos) + l + 4);
    pos += l + 4;
  }
  return f;
}

TEST(Reassembly, MessagesInAndOutOfOrder) {
  std::vector<std::uint8_t> s1, s2;
  // 9000 + 48 = 9048 bytes encrypt to 9056, and the cipher header makes 9076: chunks of 4000, 4000
  // and 1076.
  const PexMessage big = MakeMessage(5, 9000, s1);  // three fragments
  const Fragments m1 = Split(Frames(big, kPexCipherLayer, 0, 1));
  const Fragments m2 = Split(Frames(MakeMessage(6, 3, s2), kPexCipherLayer, 0, 2));
  ASSERT_EQ(m1.frames.size(), 3u);
  struct Step {
    const Fragments* message;
    std::size_t index;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<PexAssembly> results;
  };
  using A = PexAssembly;
  // A fragment out of turn discards the message in progress, so even the right next fragment is
  // dropped afterwards, as the last step of "1, 2, 2" shows. A first fragment is accepted at any
  // time; m2 has only one and completes at once.
  const std::vector<Case> cases = {
      {"in order", {{&m1, 0}, {&m1, 1}, {&m1, 2}}, {A::kAppended, A::kAppended, A::kComplete}},
      {"starts with 2", {{&m1, 1}, {&m1, 2}}, {A::kDropped, A::kDropped}},
      {"1, 2, 2 drops the message", {{&m1, 0}, {&m1, 1}, {&m1, 1}, {&m1, 2}}, {A::kAppended, A::kAppended, A::kDropped, A::kDropped}},
      {"1, 3 drops", {{&m1, 0}, {&m1, 2}}, {A::kAppended, A::kDropped}},
      {"foreign fragment drops", {{&m1, 0}, {&m1, 1}, {&m2, 0}, {&m1, 2}}, {A::kAppended, A::kAppended, A::kComplete, A::kDropped}},
      {"a new first fragment replaces an incomplete message", {{&m1, 0}, {&m2, 0}}, {A::kAppended, A::kComplete}},
  };
  for (const Case& c : cases) {
    CPexMessageAssembler assembler;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      CPexByteBuffer complete;
      const A result = assembler.Add(c.steps[i].message->View(c.steps[i].index), 9, 4, complete);
      EXPECT_EQ(result, c.results[i]) << c.what << " step " << i;
      if (result == A::kComplete) {
        PexMessageInfo* info;
        PexMessage* message;
        // Both layer arguments are 0 although the frames were encrypted. Decoding must still work,
        // so whether to decrypt has to come from the cipher header in the data.
        ASSERT_EQ(PexDecodeMessage(complete.Data(), complete.Length(), &info, &message, kKey, 128, 0, 0, kPexMaxChunk), 1);
        EXPECT_EQ(info->socket, 9u);
        EXPECT_EQ(info->connectionId, 4u);
        EXPECT_EQ(info->replyWanted, 1u);
        EXPECT_EQ(info->messageId, c.steps[i].message == &m1 ? 1u : 2u);
        if (c.steps[i].message == &m1) {
          ASSERT_EQ(message->length, 9000);
          EXPECT_EQ(std::memcmp(message->data, s1.data(), 9000), 0);
        }
        delete info;
        PexDeleteMessage(message);
      }
    }
  }
}

TEST(Reassembly, RepliesByAwaitedId) {
  std::vector<std::uint8_t> s;
  const PexMessage body = MakeMessage(10, 5000, s);  // two fragments
  const Fragments r3 = Split(Frames(body, kPexCipherLayer, 0, 3, kPexFrameReply));
  const Fragments r2 = Split(Frames(body, kPexCipherLayer, 0, 2, kPexFrameReply));
  const Fragments r4 = Split(Frames(body, kPexCipherLayer, 0, 4, kPexFrameReply));
  using A = PexAssembly;
  struct Step {
    const Fragments* reply;
    std::size_t index;
    A result;
    int awaitedAfter;
  };
  struct Case {
    const char* what;
    int armed;
    std::vector<Step> steps;
  };
  // Ids are compared with the awaited one. A lower id is a late answer and leaves the wait alone;
  // a higher one, or a skipped fragment, is an error that ends the wait. Unlike the message
  // assembler, a repeated fragment is dropped without losing what was collected, so the reply can
  // still complete.
  const std::vector<Case> cases = {
      {"nothing awaited", 0, {{&r3, 0, A::kError, 0}}},
      {"whole reply", 3, {{&r3, 0, A::kAppended, 3}, {&r3, 1, A::kComplete, 0}}},
      {"late reply dropped quietly", 3, {{&r2, 0, A::kDropped, 3}, {&r2, 1, A::kDropped, 3}, {&r3, 0, A::kAppended, 3}}},
      {"newer id is an error and clears", 3, {{&r4, 0, A::kError, 0}}},
      {"repeat dropped", 3, {{&r3, 0, A::kAppended, 3}, {&r3, 0, A::kDropped, 3}, {&r3, 1, A::kComplete, 0}}},
      {"skipped index is an error", 3, {{&r3, 1, A::kError, 0}}},
  };
  for (const Case& c : cases) {
    CPexReplyAssembler replies;
    replies.Begin(c.armed);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      CPexByteBuffer complete;
      int completedId = 0;
      EXPECT_EQ(replies.Add(step.reply->View(step.index), 1, 1, complete, &completedId), step.result)
          << c.what << " step " << i;
      int awaited = -1;
      replies.Get(&awaited, nullptr);
      EXPECT_EQ(awaited, step.awaitedAfter) << c.what << " step " << i;
      if (step.result == A::kComplete) {
        // On completion the awaited id is already back to 0, which is why the finished id comes
        // out through its own parameter.
        EXPECT_EQ(completedId, 3);
        PexMessageInfo* info;
        PexMessage* message;
        ASSERT_EQ(PexDecodeMessage(complete.Data(), complete.Length(), &info, &message, kKey, 128, 0, 0, kPexMaxChunk), 1);
        EXPECT_EQ(message->header.code, 10u);
        EXPECT_EQ(message->length, 5000);
        delete info;
        PexDeleteMessage(message);
      }
    }
  }
}

TEST(Reassembly, EndlessFragmentsHitTheSizeCap) {
  // Fragments without the last flag: the message in progress may not grow without bound.
  std::vector<std::uint8_t> chunk(kPexMaxChunk, 0x42);
  CPexMessageAssembler assembler;
  PexFrameView view;
  view.header.type = kPexFrameMessage;
  view.header.messageId = 1;
  view.chunk = chunk.data();
  view.count = kPexMaxChunk;
  PexAssembly last = PexAssembly::kAppended;
  int fragments = 0;
  // Ten fragments more than the cap can hold, so the loop ends even if no refusal comes; the
  // comparison after it then tells the two outcomes apart.
  const int bound = static_cast<int>(kPexMaxReassembled / kPexMaxChunk) + 10;
  for (int i = 1; i <= bound && last == PexAssembly::kAppended; ++i) {
    view.header.fragment = static_cast<std::uint32_t>(i);
    CPexByteBuffer complete;
    last = assembler.Add(view, 1, 1, complete);
    fragments = i;
  }
  EXPECT_EQ(last, PexAssembly::kError);
  EXPECT_LT(fragments, bound);
  // Reaching the cap also discards the message in progress, so no id remains current.
  EXPECT_EQ(assembler.CurrentId(), 0);
}

TEST(Framing, CopyAndFreeMessages) {
  std::vector<std::uint8_t> s;
  const PexMessage m = MakeMessage(4, 100, s);
  PexMessage copy;
  // The result is the number of data bytes copied, which makes 0 a good result for the empty
  // message below. The copy has a buffer of its own and must be freed; m still points into the
  // vector and must not be.
  EXPECT_EQ(PexCopyMessage(&copy, &m), 100);
  EXPECT_NE(copy.data, m.data);
  EXPECT_EQ(std::memcmp(copy.data, m.data, 100), 0);
  PexFreeMessageData(&copy);
  EXPECT_EQ(copy.data, nullptr);
  PexFreeMessageData(nullptr);
  PexMessage empty, target;
  EXPECT_EQ(PexCopyMessage(&target, &empty), 0);
  EXPECT_EQ(target.data, nullptr);
  PexMessage bad;
  bad.length = -1;
  CPexByteBuffer out;
  // A negative length is refused before it can be used as a size.
  EXPECT_EQ(PexSerializeMessage(bad, out), 0);
}

}  // namespace
