// A received byte stream through everything the socket thread does with it: cutting into frames,
// the length and CRC check, frame parsing, reassembly and decoding of both codec layers.
#include <cstddef>
#include <cstdint>

#include "pexlib/PexCodec.h"
#include "pexlib/PexMessage.h"

namespace {
const std::uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  // The first byte picks the read size, so frames split across reads are covered too.
  const std::size_t piece = 1 + data[0] % 97;
  ++data;
  --size;
  CPexFrameCutter cutter;
  CPexMessageAssembler assembler;
  for (std::size_t pos = 0; pos < size && !cutter.Failed(); pos += piece) {
    std::size_t n = size - pos < piece ? size - pos : piece;
    if (!cutter.Feed(data + pos, static_cast<std::uint32_t>(n))) break;
    std::uint8_t* frame;
    std::uint32_t length;
    while (cutter.Peek(&frame, &length) == CPexFrameCutter::Result::kFrame) {
      PexFrameView view;
      if (PexVerifyFrame(frame, length, kPexMaxChunk) && PexParseFrame(frame, length, view)) {
        CPexByteBuffer complete;
        if (assembler.Add(view, 1, 1, complete) == PexAssembly::kComplete) {
          PexMessageInfo* info = nullptr;
          PexMessage* message = nullptr;
          if (PexDecodeMessage(complete.Data(), complete.Length(), &info, &message, kKey, 128, kPexCipherLayer,
                               kPexCompressLayer, kPexMaxChunk) == 1) {
            PexDeleteMessage(message);
            delete info;
          }
        }
      }
      cutter.Pop();
    }
  }
  return 0;
}
