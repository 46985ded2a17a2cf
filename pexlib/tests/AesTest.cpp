/*
 * Checks CPexAes against published vectors, against libcrypto on random data, and against itself
 * with the AES instructions switched on and off. The switch is static, so it also governs objects
 * that already hold a key; tests that need a certain path set it through a scope guard that puts
 * the old setting back. The remaining tests cover key sizes, zero padding in the buffer forms and
 * first use from several threads at once.
 */
#include "pexlib/PexAes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Random.h"

namespace {

// Reads two digits per byte. A lone last digit is dropped by the loop condition, and text that
// does not start with a hex digit makes stoul throw.
std::vector<std::uint8_t> Hex(const std::string& text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return out;
}

// Runs a check on the tables and, where the processor has them, on the AES instructions.
class ScopedAesPath {
 public:
  // The switch returns the value that the destructor later restores, so guards may be nested, and
  // a failed ASSERT that leaves the scope early still restores the setting.
  explicit ScopedAesPath(bool cpu) : previous_(CPexAes::UseCpuInstructions(cpu)) {}
  ~ScopedAesPath() { CPexAes::UseCpuInstructions(previous_); }

 private:
  bool previous_;
};

// The table path is listed on every machine; the second round is added just where the processor
// can run it, so loops over this list need no skip of their own.
std::vector<bool> Paths() {
  if (CPexAes::CpuInstructionsAvailable()) return {false, true};
  return {false};
}

// FIPS-197 appendix C.
TEST(Aes, Fips197Vectors) {
  for (bool cpu : Paths()) {
    ScopedAesPath path(cpu);
    // Without this check a switch that had no effect would let both rounds run the same path and
    // still pass.
    ASSERT_EQ(CPexAes::UsesCpuInstructions(), cpu);
    const auto plain = Hex("00112233445566778899aabbccddeeff");
    struct Case {
      const char* key;
      const char* cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const Case& c : cases) {
      const auto key = Hex(c.key);
      CPexAes aes;
      // The key's length picks the size: 16, 24 and 32 bytes give 128, 192 and 256 bits.
      ASSERT_TRUE(aes.SetKey(key.data(), static_cast<std::uint32_t>(key.size() * 8)));
      std::uint8_t out[16], back[16];
      aes.EncryptBlock(plain.data(), out);
      EXPECT_EQ(std::vector<std::uint8_t>(out, out + 16), Hex(c.cipher)) << c.key << " cpu " << cpu;
      aes.DecryptBlock(out, back);
      EXPECT_EQ(std::vector<std::uint8_t>(back, back + 16), plain) << c.key << " cpu " << cpu;
    }
  }
}

// FIPS-197 appendix B (the worked example).
TEST(Aes, Fips197AppendixB) {
  const auto key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
  const auto plain = Hex("3243f6a8885a308d313198a2e0370734");
  CPexAes aes;
  ASSERT_TRUE(aes.SetKey(key.data(), 128));
  std::uint8_t out[16];
  aes.EncryptBlock(plain.data(), out);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 16), Hex("3925841d02dc09fbdc118597196a0b32"));
}

// The sizes sit on both sides of each edge: 96 is refused and 97 taken, 128 taken and 129 refused,
// and likewise at 160/161, 192/193, 224/225 and 256/257.
TEST(Aes, KeySizesOutsideTheRangesAreRejected) {
  std::uint8_t key[32] = {};
  CPexAes aes;
  for (std::uint32_t bits : {0u, 64u, 96u, 129u, 160u, 193u, 224u, 257u, 512u}) {
    EXPECT_FALSE(aes.SetKey(key, bits)) << bits;
    EXPECT_FALSE(aes.HasKey());
  }
  for (std::uint32_t bits : {97u, 128u, 161u, 192u, 225u, 256u}) EXPECT_TRUE(aes.SetKey(key, bits)) << bits;
  // The object still holds the 256-bit key from the loop above. The refused null key must drop it,
  // which the failing EncryptBuffer below shows.
  EXPECT_FALSE(aes.SetKey(nullptr, 128));
  std::uint8_t in[16] = {}, out[32];
  std::uint32_t n = 0;
  EXPECT_FALSE(aes.EncryptBuffer(in, 16, out, &n));  // no usable key
}

// Runs n bytes through libcrypto in one call and returns the number of bytes written. Padding is
// off, so n must be a multiple of 16 and the output is as long as the input; with padding on, 64
// bytes would encipher to 80.
int OpenSslEcb(const EVP_CIPHER* cipher, bool encrypt, const std::uint8_t* key, const std::uint8_t* in, int n,
               std::uint8_t* out) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0, total = 0;
  EVP_CipherInit_ex(ctx, cipher, nullptr, key, nullptr, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, out, &len, in, n);
  total = len;
  EVP_CipherFinal_ex(ctx, out + total, &len);
  EVP_CIPHER_CTX_free(ctx);
  return total + len;
}

TEST(Aes, MatchesLibcryptoOnRandomKeysAndBlocks) {
  // A fixed seed gives the same keys and blocks on each run, so the round number in a failure
  // message is enough to reproduce it.
  plat::SeededRandom random(2026);
  const struct {
    std::uint32_t bits;
    const EVP_CIPHER* cipher;
  } sizes[] = {{128, EVP_aes_128_ecb()}, {192, EVP_aes_192_ecb()}, {256, EVP_aes_256_ecb()}};
  for (const auto& size : sizes) {
    for (int round = 0; round < 40; ++round) {
      std::uint8_t key[32], in[64], ours[64], theirs[64], back[64];
      for (auto& b : key) b = static_cast<std::uint8_t>(random.Next32());
      for (auto& b : in) b = static_cast<std::uint8_t>(random.Next32());
      CPexAes aes;
      ASSERT_TRUE(aes.SetKey(key, size.bits));
      // ECB treats each block on its own, so four single-block calls must equal one libcrypto call
      // over 64 bytes.
      for (int block = 0; block < 4; ++block) aes.EncryptBlock(in + 16 * block, ours + 16 * block);
      ASSERT_EQ(OpenSslEcb(size.cipher, true, key, in, 64, theirs), 64);
      ASSERT_EQ(std::memcmp(ours, theirs, 64), 0) << size.bits << " round " << round;
      for (int block = 0; block < 4; ++block) aes.DecryptBlock(ours + 16 * block, back + 16 * block);
      ASSERT_EQ(std::memcmp(back, in, 64), 0);
    }
  }
}

// The buffer forms on the instructions give the tables' bytes for every key size, on lengths
// around the eight-block stride, and the same object deciphers them back either way.
TEST(Aes, CpuInstructionsMatchTheTables) {
  if (!CPexAes::CpuInstructionsAvailable()) GTEST_SKIP() << "no AES instructions on this processor";
  plat::SeededRandom random(77);
  for (std::uint32_t bits : {128u, 192u, 256u}) {
    std::uint8_t key[32];
    for (auto& b : key) b = static_cast<std::uint8_t>(random.Next32());
    CPexAes aes;
    // The key is set once, before any switching, so the one key schedule has to serve both paths.
    ASSERT_TRUE(aes.SetKey(key, bits));
    // Padding adds 1 to 16 bytes. 127 becomes 128, exactly one stride of eight blocks; 128, 129
    // and 143 become 144, a stride and one block over; 6548 becomes 6560, which is 51 strides and
    // two blocks.
    for (std::uint32_t length : {0u, 15u, 16u, 127u, 128u, 129u, 143u, 6548u}) {
      std::vector<std::uint8_t> in(length);
      for (auto& b : in) b = static_cast<std::uint8_t>(random.Next32());
      const std::uint32_t m = CPexAes::BufferLength(length);
      std::vector<std::uint8_t> table(m), cpu(m), back(m);
      std::uint32_t n = 0;
      {
        ScopedAesPath path(false);
        ASSERT_TRUE(aes.EncryptBuffer(in.data(), length, table.data(), &n));
      }
      {
        ScopedAesPath path(true);
        ASSERT_TRUE(aes.EncryptBuffer(in.data(), length, cpu.data(), &n));
        ASSERT_EQ(table, cpu) << bits << " bits, " << length << " bytes";
        ASSERT_TRUE(aes.DecryptBuffer(cpu.data(), m, back.data(), &n));
      }
      // back is longer than in by the padding, so the comparison runs over the input's length.
      EXPECT_TRUE(std::equal(in.begin(), in.end(), back.begin())) << bits << " bits, " << length << " bytes";
      {
        ScopedAesPath path(false);
        std::vector<std::uint8_t> tableBack(m);
        ASSERT_TRUE(aes.DecryptBuffer(cpu.data(), m, tableBack.data(), &n));
        EXPECT_EQ(tableBack, back);
      }
    }
  }
}

TEST(Aes, BufferFormsPadTheLastBlockWithZeros) {
  std::uint8_t key[16] = {1, 2, 3};
  CPexAes aes;
  ASSERT_TRUE(aes.SetKey(key, 128));
  // The output is the next multiple of 16 above the input length, so whole blocks grow too: 16
  // gives 32. Since the padding is plain zeros, the deciphered bytes do not tell where the input
  // ended; the caller must keep the length.
  struct Case {
    std::uint32_t in, out;
  } cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {20, 32}, {32, 48}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> input(c.in), output(c.out + 16), plain(c.out + 16);
    // Starting at 1 keeps the input free of zeros, so data and padding cannot be confused in the
    // check below.
    for (std::uint32_t i = 0; i < c.in; ++i) input[i] = static_cast<std::uint8_t>(i + 1);
    std::uint32_t n = 0;
    // With a null output the call just reports the length needed.
    ASSERT_TRUE(aes.EncryptBuffer(input.data(), c.in, nullptr, &n));
    EXPECT_EQ(n, c.out) << c.in;
    ASSERT_TRUE(aes.EncryptBuffer(input.data(), c.in, output.data(), &n));
    ASSERT_TRUE(aes.DecryptBuffer(output.data(), c.out, plain.data(), &n));
    for (std::uint32_t i = 0; i < c.out; ++i) EXPECT_EQ(plain[i], i < c.in ? input[i] : 0) << c.in << " @" << i;
  }
}

TEST(Aes, TablesBuiltOnceUnderConcurrentFirstUse) {
  // Whichever thread builds the shared tables, every thread enciphers alike (run alone, this is
  // the first use of the process).
  const auto key = Hex("000102030405060708090a0b0c0d0e0f");
  const auto plain = Hex("00112233445566778899aabbccddeeff");
  std::array<std::array<std::uint8_t, 16>, 8> results{};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // i is captured by value because the loop goes on changing it. Each thread writes its own
    // slot, so no lock is needed, and the slots are read after all joins.
    threads.emplace_back([&, i] {
      CPexAes aes;
      aes.SetKey(key.data(), 128);
      aes.EncryptBlock(plain.data(), results[i].data());
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(std::vector<std::uint8_t>(r.begin(), r.end()), Hex("69c4e0d86a7b0430d8cdb78070b4c55a"));
}

}  // namespace
