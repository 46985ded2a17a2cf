// Words are loaded little-endian from the bytes of a column, so row 0 of the state is the low byte
// of each word; the round tables are laid out for that order.
#include "pexlib/PexAes.h"

#include <atomic>
#include <cstring>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Encrypts and decrypts 16-byte blocks, each on its own with no chaining, using either lookup
// tables or the processor's AES instructions. SetKey builds the shared tables once and expands the
// key into an encryption and a decryption schedule; both forms read these same schedules, so they
// give equal results and can be switched between calls. A key must be set before blocks are
// processed. The buffer methods split their input into whole blocks and fill a partial last one
// with zeros.
#define PEX_AES_X86 1
#endif

namespace {

// Shared by all keys: written once under g_tablesBuilt and only read afterwards. A round table
// joins the byte substitution and the column mix, so a round costs four lookups and XORs per
// column.
struct AesTables {
  std::uint8_t sbox[256];
  std::uint8_t inverseSbox[256];
  std::uint32_t rcon[10];
  std::uint32_t sboxLane[4][256];         // S-box byte placed in lane r
  std::uint32_t inverseSboxLane[4][256];
  std::uint32_t encrypt[4][256];          // SubBytes + MixColumns, input in row r
  std::uint32_t decrypt[4][256];          // InvSubBytes + InvMixColumns, input in row r
};

AesTables g_tables;
std::once_flag g_tablesBuilt;

// The zero case is split off because shifting a 32-bit value by 32 is undefined.
std::uint32_t Rotl(std::uint32_t v, int n) { return n == 0 ? v : (v << n) | (v >> (32 - n)); }

void BuildTables() {
  std::uint8_t log[256] = {}, antilog[256] = {};
  // Antilogarithms of the generator 3 modulo 0x11B.
  std::uint32_t x = 1;
  for (int i = 0; i < 256; ++i) {
    antilog[i] = static_cast<std::uint8_t>(x);
    log[x] = static_cast<std::uint8_t>(i);
    // Multiplies by 3 as x ^ 2x; when bit 7 is set, 0x11B brings the doubled value back to eight
    // bits.
    x ^= (x << 1) ^ ((x & 0x80) ? 0x11B : 0);
    x &= 0xFF;
  }
  auto mul = [&](std::uint32_t a, std::uint32_t b) -> std::uint32_t {
    if (a == 0 || b == 0) return 0;
    // Logarithms add modulo 255 because the powers of 3 repeat after 255 steps. The loop's last
    // pass leaves log[1] at 255, which the modulo treats as 0.
    return antilog[(log[a] + log[b]) % 255];
  };
  for (int i = 0; i < 256; ++i) {
    // The inverse of 3^n is 3^(255-n); zero has no inverse and maps to itself.
    std::uint32_t inv = i == 0 ? 0 : antilog[255 - log[i]];
    std::uint32_t s = inv;
    // XORs the inverse with itself rotated left by 1 to 4 bits within the byte. For i = 1 the
    // inverse is 1, the XOR gives 0x1F, and 0x63 makes it 0x7C.
    for (int k = 1; k <= 4; ++k) s ^= ((inv << k) | (inv >> (8 - k))) & 0xFF;
    s ^= 0x63;
    g_tables.sbox[i] = static_cast<std::uint8_t>(s);
    g_tables.inverseSbox[s] = static_cast<std::uint8_t>(i);
  }
  std::uint32_t r = 1;
  for (int i = 0; i < 10; ++i) {
    g_tables.rcon[i] = r;
    // Doubling in the field gives 1, 2, 4 up to 0x80, then wraps to 0x1B and 0x36.
    r = ((r << 1) ^ ((r & 0x80) ? 0x11B : 0)) & 0xFF;
  }
  // Needs a separate pass, since inverseSbox is filled out of order and is complete only after the
  // first loop.
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t s = g_tables.sbox[i];
    const std::uint32_t is = g_tables.inverseSbox[i];
    // Low byte first, the factors are 2, 1, 1, 3. For i = 0, s is 0x63 and the word is 0xA56363C6;
    // the other lanes are this word rotated by whole bytes.
    const std::uint32_t e = mul(s, 2) | s << 8 | s << 16 | mul(s, 3) << 24;
    const std::uint32_t d = mul(is, 14) | mul(is, 9) << 8 | mul(is, 13) << 16 | mul(is, 11) << 24;
    for (int lane = 0; lane < 4; ++lane) {
      g_tables.encrypt[lane][i] = Rotl(e, 8 * lane);
      g_tables.decrypt[lane][i] = Rotl(d, 8 * lane);
      g_tables.sboxLane[lane][i] = s << (8 * lane);
      g_tables.inverseSboxLane[lane][i] = is << (8 * lane);
    }
  }
}

// Assembling single bytes keeps the result independent of alignment and host byte order.
std::uint32_t Load(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
void Store(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
std::uint32_t B(std::uint32_t w, int row) { return (w >> (8 * row)) & 0xFF; }

std::uint32_t SubWord(std::uint32_t w) {
  return g_tables.sboxLane[0][B(w, 0)] | g_tables.sboxLane[1][B(w, 1)] | g_tables.sboxLane[2][B(w, 2)] |
         g_tables.sboxLane[3][B(w, 3)];
}

// InvMixColumns of one column: decrypt[r][sbox[x]] is InvMixColumns of byte x in row r.
std::uint32_t InvMixColumn(std::uint32_t w) {
  const auto& t = g_tables;
  // The decrypt tables undo the S-box first, so going through sbox cancels that and leaves just
  // the column mix.
  return t.decrypt[0][t.sbox[B(w, 0)]] ^ t.decrypt[1][t.sbox[B(w, 1)]] ^ t.decrypt[2][t.sbox[B(w, 2)]] ^
         t.decrypt[3][t.sbox[B(w, 3)]];
}

#if PEX_AES_X86
bool DetectCpuAes() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Both feature bits are required because the block functions are compiled for AES and SSE2
  // together.
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  return (c & bit_AES) != 0 && (d & bit_SSE2) != 0;
}

// The target attribute enables these instructions for the function alone, so it may run only after
// detection has succeeded.
template <bool Encrypt>
__attribute__((target("aes,sse2"), always_inline)) inline __m128i Round(__m128i x, __m128i key) {
  if constexpr (Encrypt) return _mm_aesenc_si128(x, key);
  else return _mm_aesdec_si128(x, key);
}
template <bool Encrypt>
__attribute__((target("aes,sse2"), always_inline)) inline __m128i LastRound(__m128i x, __m128i key) {
  if constexpr (Encrypt) return _mm_aesenclast_si128(x, key);
  else return _mm_aesdeclast_si128(x, key);
}

// ECB over whole blocks with the schedules of the table form: their words, stored little-endian,
// are the round keys' bytes, and the decryption schedule is already the equivalent inverse
// cipher's, which is what AESDEC expects. Eight blocks go at once to keep the AES units busy.
template <int Rounds, bool Encrypt>
__attribute__((target("aes,sse2"))) void CpuBlocks(const std::uint32_t* schedule, const std::uint8_t* in,
                                                   std::uint8_t* out, std::size_t blocks) {
  __m128i k[Rounds + 1];
  for (int r = 0; r <= Rounds; ++r) k[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(schedule + 4 * r));
  const auto* src = reinterpret_cast<const __m128i*>(in);
  auto* dst = reinterpret_cast<__m128i*>(out);
  std::size_t i = 0;
  // With 19 blocks, two batches of eight run here and the last three go through the single-block
  // loop.
  for (; i + 8 <= blocks; i += 8) {
    __m128i x[8];
#pragma GCC unroll 8
    // All eight blocks are loaded before any is stored, so input and output may be the same
    // buffer.
    for (int j = 0; j < 8; ++j) x[j] = _mm_xor_si128(_mm_loadu_si128(src + i + j), k[0]);
#pragma GCC unroll 14
    for (int r = 1; r < Rounds; ++r)
#pragma GCC unroll 8
      for (int j = 0; j < 8; ++j) x[j] = Round<Encrypt>(x[j], k[r]);
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) _mm_storeu_si128(dst + i + j, LastRound<Encrypt>(x[j], k[Rounds]));
  }
  for (; i < blocks; ++i) {
    __m128i x = _mm_xor_si128(_mm_loadu_si128(src + i), k[0]);
    for (int r = 1; r < Rounds; ++r) x = Round<Encrypt>(x, k[r]);
    _mm_storeu_si128(dst + i, LastRound<Encrypt>(x, k[Rounds]));
  }
}

template <bool Encrypt>
void CpuBlocksFor(std::uint32_t nk, const std::uint32_t* schedule, const std::uint8_t* in, std::uint8_t* out,
                  std::size_t blocks) {
  // The round count is nk + 6. Callers must rule out nk = 0, which would fall through to 14
  // rounds.
  if (nk == 4) CpuBlocks<10, Encrypt>(schedule, in, out, blocks);
  else if (nk == 6) CpuBlocks<12, Encrypt>(schedule, in, out, blocks);
  else CpuBlocks<14, Encrypt>(schedule, in, out, blocks);
}

const bool g_cpuAes = DetectCpuAes();
#else
constexpr bool g_cpuAes = false;
#endif

std::atomic<bool> g_useCpuAes{g_cpuAes};

// Relaxed order is enough: the flag guards no other data, and either path is valid for a given
// call.
bool UseCpu() { return g_cpuAes && g_useCpuAes.load(std::memory_order_relaxed); }

}  // namespace

bool CPexAes::CpuInstructionsAvailable() { return g_cpuAes; }
bool CPexAes::UsesCpuInstructions() { return UseCpu(); }
// Applies to all CPexAes objects and returns the previous setting, so a caller can restore it.
// Asking for the instructions on a processor without them leaves the tables in use.
bool CPexAes::UseCpuInstructions(bool use) { return g_useCpuAes.exchange(use && g_cpuAes); }

bool CPexAes::SetKey(const std::uint8_t* key, std::uint32_t keyBits) {
  std::call_once(g_tablesBuilt, BuildTables);
  // Cleared first, so a failed SetKey leaves no key and the buffer methods refuse to run on the
  // old one.
  nk_ = 0;
  std::uint32_t nk;
  // Bit counts round up to whole 32-bit words, so 97 bits still reads 16 key bytes. Counts needing
  // five or seven words, such as 129 or 200, are refused.
  if (keyBits >= 97 && keyBits <= 128) nk = 4;
  else if (keyBits >= 161 && keyBits <= 192) nk = 6;
  else if (keyBits >= 225 && keyBits <= 256) nk = 8;
  else return false;
  if (key == nullptr) return false;
  const std::uint32_t rounds = nk + 6;
  // Four words per round key plus the initial one: 44 words for a 128-bit key, 60 for 256 bits.
  const std::uint32_t total = 4 * (rounds + 1);
  for (std::uint32_t i = 0; i < nk; ++i) encryptKey_[i] = Load(key + 4 * i);
  for (std::uint32_t i = nk; i < total; ++i) {
    std::uint32_t t = encryptKey_[i - 1];
    if (i % nk == 0) {
      // With row 0 in the low byte, rotating right by 8 moves each byte up one row, and the round
      // constant lands in row 0.
      t = SubWord((t >> 8) | (t << 24)) ^ g_tables.rcon[i / nk - 1];
    } else if (nk > 6 && i % nk == 4) {
      // Eight-word keys get an extra substitution halfway through each group.
      t = SubWord(t);
    }
    encryptKey_[i] = encryptKey_[i - nk] ^ t;
  }
  // Equivalent inverse cipher: round keys in reverse order, inner ones through InvMixColumns.
  for (std::uint32_t round = 0; round <= rounds; ++round) {
    for (int c = 0; c < 4; ++c) {
      const std::uint32_t w = encryptKey_[4 * (rounds - round) + c];
      // Inner keys are transformed because decryption mixes the columns before adding the key.
      // With 10 rounds, decryption round 1 uses encryption key 9.
      decryptKey_[4 * round + c] = (round == 0 || round == rounds) ? w : InvMixColumn(w);
    }
  }
  nk_ = nk;
  return true;
}

void CPexAes::EncryptBlock(const std::uint8_t in[16], std::uint8_t out[16]) const {
#if PEX_AES_X86
  // Without a key, nk_ is 0 and does not select a round count, hence the check.
  if (UseCpu() && nk_ != 0) return CpuBlocksFor<true>(nk_, encryptKey_, in, out, 1);
#endif
  const auto& t = g_tables;
  const std::uint32_t rounds = nk_ + 6;
  const std::uint32_t* rk = encryptKey_;
  std::uint32_t s[4], n[4];
  for (int c = 0; c < 4; ++c) s[c] = Load(in + 4 * c) ^ rk[c];
  for (std::uint32_t round = 1; round < rounds; ++round) {
    rk += 4;
    for (int c = 0; c < 4; ++c) {
      // Row r comes from column c + r, modulo 4, which performs the row shift: for c = 3, row 1
      // comes from column 0. Results go to n because s is still being read.
      n[c] = t.encrypt[0][B(s[c], 0)] ^ t.encrypt[1][B(s[(c + 1) & 3], 1)] ^ t.encrypt[2][B(s[(c + 2) & 3], 2)] ^
             t.encrypt[3][B(s[(c + 3) & 3], 3)] ^ rk[c];
    }
    std::memcpy(s, n, sizeof s);
  }
  rk += 4;
  for (int c = 0; c < 4; ++c) {
    // The last round has no column mix, so it uses the plain S-box lanes.
    const std::uint32_t w = t.sboxLane[0][B(s[c], 0)] | t.sboxLane[1][B(s[(c + 1) & 3], 1)] |
                            t.sboxLane[2][B(s[(c + 2) & 3], 2)] | t.sboxLane[3][B(s[(c + 3) & 3], 3)];
    Store(out + 4 * c, w ^ rk[c]);
  }
}

void CPexAes::DecryptBlock(const std::uint8_t in[16], std::uint8_t out[16]) const {
#if PEX_AES_X86
  if (UseCpu() && nk_ != 0) return CpuBlocksFor<false>(nk_, decryptKey_, in, out, 1);
#endif
  const auto& t = g_tables;
  const std::uint32_t rounds = nk_ + 6;
  const std::uint32_t* rk = decryptKey_;
  std::uint32_t s[4], n[4];
  for (int c = 0; c < 4; ++c) s[c] = Load(in + 4 * c) ^ rk[c];
  for (std::uint32_t round = 1; round < rounds; ++round) {
    rk += 4;
    for (int c = 0; c < 4; ++c) {
      // The row shift runs backwards here: row r comes from column c - r, so for c = 0, row 1
      // comes from column 3.
      n[c] = t.decrypt[0][B(s[c], 0)] ^ t.decrypt[1][B(s[(c + 3) & 3], 1)] ^ t.decrypt[2][B(s[(c + 2) & 3], 2)] ^
             t.decrypt[3][B(s[(c + 1) & 3], 3)] ^ rk[c];
    }
    std::memcpy(s, n, sizeof s);
  }
  rk += 4;
  for (int c = 0; c < 4; ++c) {
    const std::uint32_t w = t.inverseSboxLane[0][B(s[c], 0)] | t.inverseSboxLane[1][B(s[(c + 3) & 3], 1)] |
                            t.inverseSboxLane[2][B(s[(c + 2) & 3], 2)] | t.inverseSboxLane[3][B(s[(c + 1) & 3], 3)];
    Store(out + 4 * c, w ^ rk[c]);
  }
}

bool CPexAes::EncryptBuffer(const std::uint8_t* input, std::uint32_t length, std::uint8_t* output,
                            std::uint32_t* outLength) const {
  // Keeps the length, once rounded up by a further block, within 32 bits.
  if (length > 0xFFFFFFFFu - 16) return false;
  if (outLength != nullptr) *outLength = BufferLength(length);
  // A null output is a size query, answered before the key is checked, so it works without one.
  if (output == nullptr) return true;
  if (nk_ == 0 || (input == nullptr && length != 0)) return false;
  const std::uint32_t whole = length / 16;
#if PEX_AES_X86
  if (UseCpu()) CpuBlocksFor<true>(nk_, encryptKey_, input, output, whole);
  else
#endif
    for (std::uint32_t i = 0; i < whole; ++i) EncryptBlock(input + 16 * i, output + 16 * i);
  std::uint8_t last[16] = {};
  if (length % 16 != 0) std::memcpy(last, input + 16 * whole, length % 16);
  // Always written, even when nothing is left over: 20 input bytes give 32, 16 also give 32, and 0
  // give 16. The zero fill does not record the original length, so the caller must keep it.
  EncryptBlock(last, output + 16 * whole);
  return true;
}

bool CPexAes::DecryptBuffer(const std::uint8_t* input, std::uint32_t length, std::uint8_t* output,
                            std::uint32_t* outLength) const {
  if (length > 0xFFFFFFFFu - 16) return false;
  if (outLength != nullptr) *outLength = BufferLength(length);
  if (output == nullptr) return true;
  if (nk_ == 0 || (input == nullptr && length != 0)) return false;
  const std::uint32_t whole = length / 16;
#if PEX_AES_X86
  if (UseCpu()) CpuBlocksFor<false>(nk_, decryptKey_, input, output, whole);
  else
#endif
    for (std::uint32_t i = 0; i < whole; ++i) DecryptBlock(input + 16 * i, output + 16 * i);
  // Unlike encryption, no extra block is added: 32 bytes write 32. A partial tail is zero-filled
  // and still writes 16 bytes, so 20 need room for 32. Padding is not removed.
  if (length % 16 != 0) {
    std::uint8_t last[16] = {};
    std::memcpy(last, input + 16 * whole, length % 16);
    DecryptBlock(last, output + 16 * whole);
  }
  return true;
}
