/*
 * Checks the two-layer message codec, its zlib helpers, the raw encryptor and the file form.
 * Encoding compresses first and enciphers second, and each layer puts a 20-byte header in front
 * even when it is switched off; decoding undoes them in reverse, guided by the headers and not by
 * the receiver's settings. The tests compare exact header words and sizes, then damage valid
 * messages field by field to see each one refused.
 */
#include "pexlib/PexCodec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Random.h"

namespace {

const std::uint8_t kKey[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 1, 2, 3, 4, 5, 6, 7, 8};

// Reads one layer header as five words: the layer's flag or 0, the input length, two words that
// are 0 in these tests, and the body length.
std::vector<std::uint32_t> Header(const CPexByteBuffer& b, std::uint32_t offset = 0) {
  std::vector<std::uint32_t> h;
  for (int i = 0; i < 5; ++i) h.push_back(b.ReadU32(offset + 4 * i));
  return h;
}

CPexByteBuffer Buffer(const std::vector<std::uint8_t>& bytes) {
  CPexByteBuffer b;
  b.Clear();
  // The data pointer of an empty vector may be null, so nothing is appended then.
  if (!bytes.empty()) b.Append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return b;
}

std::vector<std::uint8_t> Contents(const CPexByteBuffer& b) { return {b.Data(), b.Data() + b.Length()}; }

// The same arguments give the same bytes, so a test can call this again in place of keeping its
// input. Compressible text draws from six characters; otherwise the bytes are random.
std::vector<std::uint8_t> Text(std::size_t n, std::uint64_t seed = 1, bool compressible = true) {
  plat::SeededRandom random(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& c : v) c = compressible ? static_cast<std::uint8_t>("abcab "[random.Below(6)]) : static_cast<std::uint8_t>(random.Next32());
  return v;
}

TEST(Codec, BothLayersOffGivesTwoPlainHeaders) {
  const auto input = Text(100);
  auto b = Buffer(input);
  CPexCodec codec(nullptr, 0, 0, 0);
  ASSERT_EQ(codec.Process(b, kPexModeEncode), 1);
  // The outer header belongs to the cipher layer and counts the inner header as input: 20 + 100 =
  // 120. The compression header follows at offset 20 and the untouched bytes at 40.
  EXPECT_EQ(Header(b), (std::vector<std::uint32_t>{0, 120, 0, 0, 120}));
  EXPECT_EQ(Header(b, 20), (std::vector<std::uint32_t>{0, 100, 0, 0, 100}));
  EXPECT_EQ(std::vector<std::uint8_t>(b.Data() + 40, b.Data() + b.Length()), input);
  ASSERT_EQ(codec.Process(b, kPexModeDecode), 1);
  EXPECT_EQ(Contents(b), input);
}

TEST(Codec, CipherBodyLengths) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 16}, {1, 16}, {16, 32}, {17, 32}};
  for (auto [n, body] : cases) {
    // Only the cipher layer: its input is the 20-byte compression header plus the bytes, so ask the
    // layer directly.
    auto b = Buffer(Text(n));
    CPexCodec codec(kKey, 128, kPexCipherLayer, 0);
    ASSERT_EQ(codec.CipherLayer(b, kPexModeEncode), 1);
    // The header keeps both lengths because zero padding hides the true one: 17 bytes become a
    // 32-byte body, and decoding cuts back to 17.
    EXPECT_EQ(Header(b), (std::vector<std::uint32_t>{kPexCipherLayer, n, 0, 0, body})) << n;
    ASSERT_EQ(codec.CipherLayer(b, kPexModeDecode), 1);
    EXPECT_EQ(Contents(b), Text(n));
  }
}

TEST(Codec, RoundTripsWithEveryLayerSetting) {
  const std::uint32_t settings[][2] = {{0, 0}, {kPexCipherLayer, 0}, {0, kPexCompressLayer},
                                       {kPexCipherLayer, kPexCompressLayer}};
  for (std::size_t size : {1u, 28u, 200u, 6548u, 70000u}) {
    for (bool compressible : {true, false}) {
      const auto input = Text(size, size, compressible);
      for (const auto& s : settings) {
        auto b = Buffer(input);
        CPexCodec sender(kKey, 128, s[0], s[1]);
        ASSERT_EQ(sender.Process(b, kPexModeEncode), 1);
        // Decoding follows the headers: a receiver with both layers off still decodes.
        CPexCodec receiver(kKey, 128, 0, 0);
        ASSERT_EQ(receiver.Process(b, kPexModeDecode), 1) << size << " " << s[0] << " " << s[1];
        EXPECT_EQ(Contents(b), input);
      }
    }
  }
}

TEST(Codec, CompressedBodyIsTheUnterminatedSyncFlushForm) {
  const auto input = Text(5000);
  std::vector<std::uint8_t> out;
  ASSERT_EQ(PexZlibCompress(input.data(), 5000, out), 1);
  // Two bytes of zlib header and four of sync flush are the least that the reads below need.
  ASSERT_GE(out.size(), 6u);
  EXPECT_EQ(out[0], 0x78);
  // Ends at a sync-flush point: an empty stored block, no final block and no Adler-32 trailer.
  EXPECT_EQ(std::vector<std::uint8_t>(out.end() - 4, out.end()), (std::vector<std::uint8_t>{0, 0, 0xFF, 0xFF}));
  // Incompressible input is still sent compressed (no size test).
  const auto noise = Text(1000, 5, false);
  auto b = Buffer(noise);
  CPexCodec codec(nullptr, 0, 0, kPexCompressLayer);
  ASSERT_EQ(codec.CompressLayer(b, kPexModeEncode), 1);
  EXPECT_EQ(b.ReadU32(0), kPexCompressLayer);
  // Random bytes do not shrink, so the zlib framing makes the body longer than the 1000 bytes put
  // in.
  EXPECT_GT(b.ReadU32(16), 1000u);
}

// The deflate state is kept between messages: no message may carry anything of the one before,
// in this thread or another.
TEST(Codec, EveryCompressedMessageStandsAlone) {
  const auto a = Text(3000, 3), b = Text(40000, 4);
  std::vector<std::uint8_t> first, other, again, inflated;
  ASSERT_EQ(PexZlibCompress(a.data(), 3000, first), 1);
  // A different, larger message goes between two equal ones. History left over from it could
  // change the matches found in the third call, and again would then differ from first.
  ASSERT_EQ(PexZlibCompress(b.data(), 40000, other), 1);
  ASSERT_EQ(PexZlibCompress(a.data(), 3000, again), 1);
  EXPECT_EQ(again, first);
  ASSERT_EQ(PexZlibDecompress(other.data(), static_cast<std::uint32_t>(other.size()), inflated), 1);
  EXPECT_EQ(inflated, b);
  ASSERT_EQ(PexZlibDecompress(again.data(), static_cast<std::uint32_t>(again.size()), inflated), 1);
  EXPECT_EQ(inflated, a);
  std::vector<std::uint8_t> elsewhere;
  // The join comes before the comparison, so elsewhere is complete when it is read.
  std::thread([&] { PexZlibCompress(a.data(), 3000, elsewhere); }).join();
  EXPECT_EQ(elsewhere, first);
}

// compress() ends its stream with a final block and an Adler-32 checksum, which the library's own
// encoder leaves out; the decoder has to accept both forms.
TEST(Codec, DecodesATerminatedZlibStream) {
  const auto input = Text(100000, 9);
  uLongf size = compressBound(input.size());
  std::vector<std::uint8_t> z(size);
  ASSERT_EQ(compress(z.data(), &size, input.data(), input.size()), Z_OK);
  z.resize(size);
  CPexByteBuffer b = Buffer(z);
  const std::uint32_t header[5] = {kPexCompressLayer, 100000, 0, 0, static_cast<std::uint32_t>(size)};
  // Each word is put in front of the last, so the loop runs from word 4 down to word 0 to leave
  // them in reading order.
  for (int i = 4; i >= 0; --i) {
    std::uint8_t w[4];
    PexStoreU32(w, header[i]);
    b.Prepend(w, 4);
  }
  CPexCodec codec(nullptr, 0, 0, 0);
  ASSERT_EQ(codec.CompressLayer(b, kPexModeDecode), 1);
  EXPECT_EQ(Contents(b), input);
}

TEST(Codec, InflateStopsAtTheSizeLimit) {
  // One byte more than the default limit allows.
  const std::vector<std::uint8_t> zeros(kPexMaxInflatedBytes + 1, 0);
  std::vector<std::uint8_t> z, out;
  ASSERT_EQ(PexZlibCompress(zeros.data(), static_cast<std::uint32_t>(zeros.size()), z), 1);
  // Zeros shrink so far that a small message can ask for a very large output, so the limit has to
  // act on the inflated size, not on the size received.
  EXPECT_LT(z.size(), 10000u);
  EXPECT_EQ(PexZlibDecompress(z.data(), static_cast<std::uint32_t>(z.size()), out), 0);
  EXPECT_TRUE(out.empty());
  // The same stream passes once the limit is one byte higher, so the refusal above came from the
  // limit and not from the data.
  ASSERT_EQ(PexZlibDecompress(z.data(), static_cast<std::uint32_t>(z.size()), out, kPexMaxInflatedBytes + 1), 1);
  EXPECT_EQ(out.size(), zeros.size());
}

TEST(Codec, MalformedLayersFailCleanly) {
  const auto input = Text(300);
  // Builds a valid message for the cases to damage, so that each differs from a good one in a
  // single respect.
  auto encode = [&](std::uint32_t cipher, std::uint32_t compress) {
    auto b = Buffer(input);
    CPexCodec codec(kKey, 128, cipher, compress);
    EXPECT_EQ(codec.Process(b, kPexModeEncode), 1);
    return Contents(b);
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  auto cipher = encode(kPexCipherLayer, kPexCompressLayer);
  cases.push_back({"short", std::vector<std::uint8_t>(cipher.begin(), cipher.begin() + 10)});
  auto truncated = cipher;
  truncated.pop_back();
  cases.push_back({"body shorter than its length", truncated});
  auto inputTooLong = cipher;
  // Offset 4 holds the input length and offset 16 the body length. Claiming one byte more than the
  // body has would make the decoder read past it.
  PexStoreU32(inputTooLong.data() + 4, PexLoadU32(inputTooLong.data() + 16) + 1);
  cases.push_back({"input length beyond the body", inputTooLong});
  auto plain = encode(0, kPexCompressLayer);
  auto wrongBit = plain;
  // Offset 20 is the first word of the inner header, since the outer one takes 20 bytes.
  PexStoreU32(wrongBit.data() + 20, kPexCipherLayer);  // compression header says 0x100
  cases.push_back({"compression header without its bit", wrongBit});
  auto garbage = plain;
  // The two headers end at 40, so just the compressed bytes are altered and the headers stay
  // valid.
  for (std::size_t i = 40; i < garbage.size(); ++i) garbage[i] ^= 0x5A;
  cases.push_back({"body that does not inflate", garbage});
  // The outer header announces 20 bytes, which are the inner header alone. That one is marked as
  // compressed but has a body length of 0.
  auto emptyBody = std::vector<std::uint8_t>(40, 0);
  PexStoreU32(emptyBody.data() + 4, 20);
  PexStoreU32(emptyBody.data() + 16, 20);
  PexStoreU32(emptyBody.data() + 20, kPexCompressLayer);
  cases.push_back({"empty compressed body", emptyBody});
  for (const Case& c : cases) {
    auto b = Buffer(c.bytes);
    CPexCodec codec(kKey, 128, kPexCipherLayer, 0);
    EXPECT_EQ(codec.Process(b, kPexModeDecode), 0) << c.what;
  }
  auto b = Buffer(input);
  CPexCodec codec(kKey, 128, 0, 0);
  // Mode 3 is neither encode nor decode.
  EXPECT_EQ(codec.Process(b, 3), 0);
}

TEST(Codec, EncryptorReportsLengthAndRespectsCapacity) {
  CPexEncryptor enc;
  std::uint8_t in[20] = {1}, out[32];
  std::uint32_t n = 0;
  // A null output with no capacity returns 0 but still sets n, so the caller can learn the size
  // first: 20 bytes pad to 32. One byte less than that is refused in the next call.
  EXPECT_EQ(enc.Process(kKey, 128, in, 20, nullptr, 0, &n, 0x101), 0);
  EXPECT_EQ(n, 32u);
  EXPECT_EQ(enc.Process(kKey, 128, in, 20, out, 31, &n, 0x101), 0);
  EXPECT_EQ(enc.Process(kKey, 128, in, 20, out, 32, &n, 0x101), 1);
  std::uint8_t back[48] = {};
  // The length rule is the same when deciphering: 32 bytes in count as 48 out, so the target needs
  // 48 bytes of room although just 20 carry data.
  EXPECT_EQ(enc.Process(kKey, 128, out, 32, back, 48, &n, 0x102), 1);
  EXPECT_EQ(n, 48u);
  EXPECT_EQ(std::vector<std::uint8_t>(back, back + 20), std::vector<std::uint8_t>(in, in + 20));
  EXPECT_EQ(enc.Process(kKey, 128, in, 20, out, 32, &n, 0x001), 0);  // no cipher bit
  // This comes to 10 bits, below the smallest key size accepted.
  EXPECT_EQ(enc.Process(kKey, 100 - 90, in, 20, out, 32, &n, 0x101), 0);  // bad key size
}

TEST(Codec, EncodeFileRoundTripsPieceByPiece) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "zelk-codec-file";
  fs::create_directories(dir);
  const auto input = Text(10000, 3, false);
  // The temporary stream is closed at the end of the statement, so the file is complete before
  // EncodeFile opens it.
  std::ofstream(dir / "plain", std::ios::binary).write(reinterpret_cast<const char*>(input.data()), 10000);
  CPexCodec codec(kKey, 128, kPexCipherLayer, 0);
  ASSERT_EQ(codec.EncodeFile((dir / "plain").string(), (dir / "coded").string(), 4096, kPexModeEncode), 1);
  // 10000 bytes split into pieces of 4096, 4096 and 1808. Padding makes them 4112, 4112 and 1824,
  // and each piece carries 24 bytes more, 20 of them its layer header.
  EXPECT_EQ(fs::file_size(dir / "coded"), 3 * (4 + 20) + 4112 + 4112 + 1824);
  ASSERT_EQ(codec.EncodeFile((dir / "coded").string(), (dir / "back").string(), 4096, kPexModeDecode), 1);
  std::ifstream back(dir / "back", std::ios::binary);
  std::stringstream bytes;
  bytes << back.rdbuf();
  EXPECT_EQ(bytes.str(), std::string(input.begin(), input.end()));
  // A cut file fails rather than writing half a result.
  fs::resize_file(dir / "coded", fs::file_size(dir / "coded") - 1);
  EXPECT_EQ(codec.EncodeFile((dir / "coded").string(), (dir / "back2").string(), 4096, kPexModeDecode), 0);
  EXPECT_FALSE(fs::exists(dir / "back2"));
  // A failed ASSERT returns before this and leaves the folder behind. The next run copes, because
  // create_directories accepts an existing folder and the plain file is written anew.
  fs::remove_all(dir);
}

}  // namespace
