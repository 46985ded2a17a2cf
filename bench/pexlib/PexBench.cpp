// Codec and framing per message on the game link's settings, and AES-128 against libcrypto and
// against our own table form in the same run (the x_ counters are the ratios).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "pexlib/PexAes.h"
#include "pexlib/PexMessage.h"
#include "rules/WireCodes.h"

namespace {

// Sixteen bytes make the 128 bits that both our AES and libcrypto are given, so a ratio never
// compares different keys.
const std::uint8_t kKey[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

std::vector<std::uint8_t> Payload(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  // The bytes depend on the index alone, so each run sees the same data. The pattern repeats every
  // 13 bytes, with the index added at every 64th and cut to 8 bits: byte 64 is 6 + 64 = 70, byte
  // 256 is 11 + 256 = 267, stored as 11.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * 7) % 13 + (i % 64 == 0 ? i : 0));
  return v;
}

PexMessage Message(std::uint32_t code, const std::vector<std::uint8_t>& data) {
  PexMessage m;
  m.header.code = code;
  m.length = static_cast<std::int32_t>(data.size());
  // The message borrows the vector's memory, so the vector must outlive it. The cast is there
  // because the field is a non-const pointer.
  m.data = const_cast<std::uint8_t*>(data.data());
  return m;
}

// The caller owns the sequence and passes it back on every call, so numbering carries on between
// iterations. Both buffers are built anew each time, which puts their set-up into the measured
// cost.
void EncodeOnce(const PexMessage& m, std::uint32_t compress, std::uint32_t& sequence) {
  CPexByteBuffer chunks, frames;
  PexEncodeMessage(m, kKey, 128, kPexCipherLayer, compress, kPexMaxChunk, chunks);
  PexBuildMessageFrames(chunks, kPexFrameMessage, 1, 1, true, sequence, frames);
  benchmark::DoNotOptimize(frames.Data());
}

std::vector<std::uint8_t> Stream(const PexMessage& m, std::uint32_t compress) {
  CPexByteBuffer chunks, frames;
  std::uint32_t sequence = 0;
  PexEncodeMessage(m, kKey, 128, kPexCipherLayer, compress, kPexMaxChunk, chunks);
  PexBuildMessageFrames(chunks, kPexFrameMessage, 1, 0, true, sequence, frames);
  // Copies the bytes out, because the buffer behind the pointers goes when the function returns.
  return {frames.Data(), frames.Data() + frames.Length()};
}

// Cuts, checks, reassembles and decodes what one message became on the wire.
void DecodeOnce(std::vector<std::uint8_t>& stream) {
  // A new cutter and assembler per call mean that nothing left from one iteration can reach the
  // next.
  CPexFrameCutter cutter;
  CPexMessageAssembler assembler;
  cutter.Feed(stream.data(), static_cast<std::uint32_t>(stream.size()));
  std::uint8_t* frame;
  std::uint32_t length;
  while (cutter.Peek(&frame, &length) == CPexFrameCutter::Result::kFrame) {
    PexFrameView view;
    CPexByteBuffer complete;
    // The order matters: a frame is parsed only once it has passed verification, and added only
    // once parsed. A message spread over several frames is decoded at the frame that completes it.
    if (PexVerifyFrame(frame, length, kPexMaxChunk) && PexParseFrame(frame, length, view) &&
        assembler.Add(view, 1, 1, complete) == PexAssembly::kComplete) {
      PexMessageInfo* info;
      PexMessage* out;
      // On success the caller owns both results, and each has its own way of being released.
      if (PexDecodeMessage(complete.Data(), complete.Length(), &info, &out, kKey, 128, 0, 0, kPexMaxChunk)) {
        delete info;
        PexDeleteMessage(out);
      }
    }
    // Runs for rejected frames too, so one of them does not stop the loop from moving on.
    cutter.Pop();
  }
}

// After the measured loop, the same work on the table AES: x_tables is our speed over that.
template <typename Work>
void Measure(benchmark::State& state, Work work) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) work();
  const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The switch is static and so shared by all cases. The earlier setting is kept and put back
  // after the table rounds, or later benchmarks would run on the tables.
  const bool previous = CPexAes::UseCpuInstructions(false);
  // A tenth of the iterations, but at least one: 5 / 10 gives 0, which would leave nothing to time
  // and a zero divisor below.
  const std::int64_t rounds = std::max<std::int64_t>(1, state.iterations() / 10);
  const auto t0 = std::chrono::steady_clock::now();
  for (std::int64_t i = 0; i < rounds; ++i) work();
  const double tables = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  CPexAes::UseCpuInstructions(previous);
  // Scales the table time up to the full iteration count before dividing. With 1000 iterations in
  // 0.2 s and 100 table rounds in 0.5 s, it is 0.5 * 1000 / 100 / 0.2 = 25.
  if (ours > 0) state.counters["x_tables"] = tables * double(state.iterations()) / double(rounds) / ours;
  // Counts payload bytes, not the size on the wire.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Encode(benchmark::State& state, std::uint32_t compress) {
  const auto data = Payload(static_cast<std::size_t>(state.range(0)));
  const PexMessage m = Message(kRequestThrow, data);
  std::uint32_t sequence = 0;
  Measure(state, [&] { EncodeOnce(m, compress, sequence); });
}

void Decode(benchmark::State& state, std::uint32_t compress) {
  const auto data = Payload(static_cast<std::size_t>(state.range(0)));
  // Built once before the clock starts, so only decoding is measured.
  auto stream = Stream(Message(kNotifyCardsThrown, data), compress);
  Measure(state, [&] { DecodeOnce(stream); });
}

// Encode and decode of one table state on the game link's settings, one after the other.
void BM_LinkRoundTrip(benchmark::State& state) {
  const auto data = Payload(static_cast<std::size_t>(state.range(0)));
  const PexMessage m = Message(kNotifyCardsThrown, data);
  auto stream = Stream(m, 0);
  std::uint32_t sequence = 0;
  Measure(state, [&] {
    EncodeOnce(m, 0, sequence);
    // Decodes the stream prepared above, not the frames just encoded; the time is the sum of two
    // independent halves.
    DecodeOnce(stream);
  });
}

void BM_EncodeLink(benchmark::State& state) { Encode(state, 0); }
void BM_DecodeLink(benchmark::State& state) { Decode(state, 0); }
void BM_EncodeCompressed(benchmark::State& state) { Encode(state, kPexCompressLayer); }
void BM_DecodeCompressed(benchmark::State& state) { Decode(state, kPexCompressLayer); }
BENCHMARK(BM_LinkRoundTrip)->Arg(6548);
// The argument is the payload length in bytes, read back through range(0).
BENCHMARK(BM_EncodeLink)->Arg(200)->Arg(6548);
BENCHMARK(BM_DecodeLink)->Arg(200)->Arg(6548);
BENCHMARK(BM_EncodeCompressed)->Arg(200)->Arg(6548);
BENCHMARK(BM_DecodeCompressed)->Arg(200)->Arg(6548);

// A whole number of 16-byte AES blocks (4096), which lets the libcrypto runs turn padding off.
constexpr std::size_t kAesBytes = 64 * 1024;

// libcrypto's ECB over the same key and data, `rounds` times; returns the seconds it took.
double LibcryptoSeconds(bool encrypt, const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out,
                        std::int64_t rounds) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, kKey, nullptr, encrypt ? 1 : 0);
  // With padding on, a decrypting update holds back the last block until a final call, and none is
  // made here.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  const auto start = std::chrono::steady_clock::now();
  for (std::int64_t i = 0; i < rounds; ++i) {
    int len = 0;
    EVP_CipherUpdate(ctx, out.data(), &len, in.data(), static_cast<int>(kAesBytes));
    benchmark::DoNotOptimize(out.data());
  }
  const auto end = std::chrono::steady_clock::now();
  EVP_CIPHER_CTX_free(ctx);
  return std::chrono::duration<double>(end - start).count();
}

// Our buffer form on the path the processor chooses (its AES instructions when it has them) or
// forced onto the tables. After our loop libcrypto runs as many rounds on the same key and data,
// so x_libcrypto (our speed over theirs) comes from back-to-back runs; x_tables likewise.
void OurAes(benchmark::State& state, bool encrypt, bool tables) {
  const bool previous = CPexAes::UseCpuInstructions(!tables);
  auto in = Payload(kAesBytes);
  // One spare block, since a cipher update may need more room than its input.
  std::vector<std::uint8_t> out(kAesBytes + 16);
  CPexAes aes;
  aes.SetKey(kKey, 128);
  auto run = [&] {
    std::uint32_t n = 0;
    if (encrypt) aes.EncryptBuffer(in.data(), kAesBytes, out.data(), &n);
    else aes.DecryptBuffer(in.data(), kAesBytes, out.data(), &n);
    benchmark::DoNotOptimize(out.data());
  };
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) run();
  const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.SetBytesProcessed(state.iterations() * kAesBytes);
  // Reports the path really in use, and must be read before the switch is thrown for the table
  // rounds below.
  state.SetLabel(CPexAes::UsesCpuInstructions() ? "AES instructions" : "tables");
  const std::int64_t rounds = state.iterations();
  if (ours > 0) {
    // Their seconds over ours for equal rounds: 0.8 s against our 1.0 s gives 0.8, so above 1 we
    // are faster.
    state.counters["x_libcrypto"] = LibcryptoSeconds(encrypt, in, out, rounds) / ours;
    // A case already forced onto the tables would only be compared with itself.
    if (!tables) {
      CPexAes::UseCpuInstructions(false);
      // The tables are ~100 times slower: a tenth of the rounds is plenty.
      const std::int64_t tableRounds = std::max<std::int64_t>(1, rounds / 10);
      const auto t0 = std::chrono::steady_clock::now();
      for (std::int64_t i = 0; i < tableRounds; ++i) run();
      const double table = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      state.counters["x_tables"] = table * double(rounds) / double(tableRounds) / ours;
    }
  }
  CPexAes::UseCpuInstructions(previous);
}

void BM_Aes128Ours(benchmark::State& state) { OurAes(state, true, false); }
void BM_Aes128DecryptOurs(benchmark::State& state) { OurAes(state, false, false); }
void BM_Aes128Table(benchmark::State& state) { OurAes(state, true, true); }
void BM_Aes128DecryptTable(benchmark::State& state) { OurAes(state, false, true); }

// Libcrypto's encryption as a case of its own, giving its throughput in the same table. Context
// and key are set up outside the loop, as in our cases.
void BM_Aes128Libcrypto(benchmark::State& state) {
  auto in = Payload(kAesBytes);
  std::vector<std::uint8_t> out(kAesBytes + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, kKey, nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  for (auto _ : state) {
    int len = 0;
    EVP_EncryptUpdate(ctx, out.data(), &len, in.data(), static_cast<int>(kAesBytes));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(state.iterations() * kAesBytes);
}

BENCHMARK(BM_Aes128Ours);
BENCHMARK(BM_Aes128DecryptOurs);
BENCHMARK(BM_Aes128Table);
BENCHMARK(BM_Aes128DecryptTable);
BENCHMARK(BM_Aes128Libcrypto);

}  // namespace

// Expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
