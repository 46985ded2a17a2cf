// Codec and framing per message on the game link's settings, and AES-128 against libcrypto in the
// same run (compare the bytes_per_second of the two AES rows).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <vector>

#include "pexlib/PexAes.h"
#include "pexlib/PexMessage.h"

namespace {

const std::uint8_t kKey[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

std::vector<std::uint8_t> Payload(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * 7) % 13 + (i % 64 == 0 ? i : 0));
  return v;
}

void Encode(benchmark::State& state, std::uint32_t compress) {
  auto data = Payload(static_cast<std::size_t>(state.range(0)));
  PexMessage m;
  m.header.code = 221080;
  m.length = static_cast<std::int32_t>(data.size());
  m.data = data.data();
  std::uint32_t sequence = 0;
  for (auto _ : state) {
    CPexByteBuffer chunks, frames;
    PexEncodeMessage(m, kKey, 128, kPexCipherLayer, compress, kPexMaxChunk, chunks);
    PexBuildMessageFrames(chunks, kPexFrameMessage, 1, 1, true, sequence, frames);
    benchmark::DoNotOptimize(frames.Data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Decode(benchmark::State& state, std::uint32_t compress) {
  auto data = Payload(static_cast<std::size_t>(state.range(0)));
  PexMessage m;
  m.header.code = 221170;
  m.length = static_cast<std::int32_t>(data.size());
  m.data = data.data();
  CPexByteBuffer chunks, frames;
  std::uint32_t sequence = 0;
  PexEncodeMessage(m, kKey, 128, kPexCipherLayer, compress, kPexMaxChunk, chunks);
  PexBuildMessageFrames(chunks, kPexFrameMessage, 1, 0, true, sequence, frames);
  std::vector<std::uint8_t> stream(frames.Data(), frames.Data() + frames.Length());
  for (auto _ : state) {
    CPexFrameCutter cutter;
    CPexMessageAssembler assembler;
    cutter.Feed(stream.data(), static_cast<std::uint32_t>(stream.size()));
    std::uint8_t* frame;
    std::uint32_t length;
    while (cutter.Peek(&frame, &length) == CPexFrameCutter::Result::kFrame) {
      PexFrameView view;
      CPexByteBuffer complete;
      if (PexVerifyFrame(frame, length, kPexMaxChunk) && PexParseFrame(frame, length, view) &&
          assembler.Add(view, 1, 1, complete) == PexAssembly::kComplete) {
        PexMessageInfo* info;
        PexMessage* out;
        if (PexDecodeMessage(complete.Data(), complete.Length(), &info, &out, kKey, 128, 0, 0, kPexMaxChunk)) {
          delete info;
          PexDeleteMessage(out);
        }
      }
      cutter.Pop();
    }
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_EncodeLink(benchmark::State& state) { Encode(state, 0); }
void BM_DecodeLink(benchmark::State& state) { Decode(state, 0); }
void BM_EncodeCompressed(benchmark::State& state) { Encode(state, kPexCompressLayer); }
void BM_DecodeCompressed(benchmark::State& state) { Decode(state, kPexCompressLayer); }
BENCHMARK(BM_EncodeLink)->Arg(200)->Arg(6548);
BENCHMARK(BM_DecodeLink)->Arg(200)->Arg(6548);
BENCHMARK(BM_EncodeCompressed)->Arg(200)->Arg(6548);
BENCHMARK(BM_DecodeCompressed)->Arg(200)->Arg(6548);

constexpr std::size_t kAesBytes = 64 * 1024;

// libcrypto's bytes per second, measured once, so each of our AES rows can show the ratio.
double LibcryptoRate() {
  static const double rate = [] {
    auto in = Payload(kAesBytes);
    std::vector<std::uint8_t> out(kAesBytes + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, kKey, nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    const auto start = std::chrono::steady_clock::now();
    constexpr int kRounds = 2000;
    for (int i = 0; i < kRounds; ++i) {
      int len = 0;
      EVP_EncryptUpdate(ctx, out.data(), &len, in.data(), static_cast<int>(kAesBytes));
      benchmark::DoNotOptimize(out.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EVP_CIPHER_CTX_free(ctx);
    return kRounds * double(kAesBytes) / seconds;
  }();
  return rate;
}

void SetRatio(benchmark::State& state, double seconds) {
  if (seconds > 0) state.counters["ratio_vs_libcrypto"] = (state.iterations() * double(kAesBytes) / seconds) / LibcryptoRate();
}

void BM_Aes128Ours(benchmark::State& state) {
  LibcryptoRate();
  const auto start = std::chrono::steady_clock::now();
  auto in = Payload(kAesBytes);
  std::vector<std::uint8_t> out(kAesBytes + 16);
  CPexAes aes;
  aes.SetKey(kKey, 128);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kAesBytes; i += 16) aes.EncryptBlock(in.data() + i, out.data() + i);
    benchmark::DoNotOptimize(out.data());
  }
  SetRatio(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  state.SetBytesProcessed(state.iterations() * kAesBytes);
}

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

void BM_Aes128DecryptOurs(benchmark::State& state) {
  LibcryptoRate();
  const auto start = std::chrono::steady_clock::now();
  auto in = Payload(kAesBytes);
  std::vector<std::uint8_t> out(kAesBytes + 16);
  CPexAes aes;
  aes.SetKey(kKey, 128);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kAesBytes; i += 16) aes.DecryptBlock(in.data() + i, out.data() + i);
    benchmark::DoNotOptimize(out.data());
  }
  SetRatio(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  state.SetBytesProcessed(state.iterations() * kAesBytes);
}

BENCHMARK(BM_Aes128Ours);
BENCHMARK(BM_Aes128DecryptOurs);
BENCHMARK(BM_Aes128Libcrypto);

}  // namespace

BENCHMARK_MAIN();
