// The codec layers a serialized message passes before it is cut into chunks: compression (zlib)
// and cipher (AES-128 ECB). Each layer puts a 20-byte header {flags, input length, 0, 0, body
// length} in front of its output, and decoding follows those headers, whatever the receiver's own
// settings are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pexlib/PexByteBuffer.h"

constexpr std::uint32_t kPexCompressLayer = 0x400;
constexpr std::uint32_t kPexCipherLayer = 0x100;
constexpr std::uint32_t kPexModeEncode = 0x1;
constexpr std::uint32_t kPexModeDecode = 0x2;
constexpr std::uint32_t kPexLayerHeaderSize = 20;
// The largest message either end of the link takes, serialized (its head and data): the sender
// refuses a bigger one before it is encoded, and the receiver refuses one that inflates or arrives
// beyond it, compressed or not.
constexpr std::uint32_t kPexMaxMessageBytes = 4u << 20;
constexpr std::uint32_t kPexMaxInflatedBytes = kPexMaxMessageBytes;

// Source and sink of the zlib pumps.
class CPexMemoryReadStream {
 public:
  CPexMemoryReadStream(const std::uint8_t* data, std::uint32_t size) : data_(data), size_(size) {}
  // Copies up to count bytes; *done gets the count (0 at the end). Returns false without `done`.
  bool Read(void* target, std::uint32_t count, std::uint32_t* done);
  bool Write(const void*, std::uint32_t, std::uint32_t*) { return false; }

 private:
  const std::uint8_t* data_;
  std::uint32_t size_;
  std::uint32_t position_ = 0;
};

class CPexByteArrayWriteStream {
 public:
  CPexByteArrayWriteStream(std::vector<std::uint8_t>& sink, std::uint32_t limit) : sink_(sink), limit_(limit) {}
  bool Read(void*, std::uint32_t, std::uint32_t*) { return false; }
  // Fails, writing nothing, when the sink would grow beyond its limit.
  bool Write(const void* bytes, std::uint32_t count, std::uint32_t* done);

 private:
  std::vector<std::uint8_t>& sink_;
  std::uint32_t limit_;
  std::uint32_t position_ = 0;
};

// Both return 1 and the result in `out` when the result is not empty, else 0. The deflate side
// makes the unterminated sync-flush form; the inflate side also takes a terminated stream and
// refuses to grow past `limit`.
int PexZlibCompress(const std::uint8_t* input, std::uint32_t length, std::vector<std::uint8_t>& out);
int PexZlibDecompress(const std::uint8_t* input, std::uint32_t length, std::vector<std::uint8_t>& out,
                      std::uint32_t limit = kPexMaxInflatedBytes);

class CPexCompressor {
 public:
  virtual ~CPexCompressor() = default;
  int Process(const std::uint8_t* input, std::uint32_t length, std::vector<std::uint8_t>& out,
              std::uint32_t flags) const;
};

class CPexEncryptor {
 public:
  virtual ~CPexEncryptor() = default;
  // Once 0x100 is seen, *outLength = length - length % 16 + 16 for either mode; with a null output
  // nothing else happens (callers ask first, allocate, call again). `outCapacity` is the room at
  // output; a call with less room than that length fails.
  int Process(const std::uint8_t* key, std::uint32_t keyBits, const std::uint8_t* input, std::uint32_t length,
              std::uint8_t* output, std::uint32_t outCapacity, std::uint32_t* outLength, std::uint32_t flags) const;
};

class CPexCodec {
 public:
  CPexCodec(const std::uint8_t* key, std::uint32_t keyBits, std::uint32_t cipherFlags, std::uint32_t compressFlags);
  virtual ~CPexCodec() = default;
  // Mode 1 encodes (compression then cipher), mode 2 decodes; 1 only when both layers succeed.
  // On failure the buffer is in an unspecified state and is dropped by the caller.
  virtual int Process(CPexByteBuffer& buffer, std::uint32_t mode);
  virtual int SetParams(const std::uint8_t* key, std::uint32_t keyBits, std::uint32_t cipherFlags,
                        std::uint32_t compressFlags);
  virtual int CompressLayer(CPexByteBuffer& buffer, std::uint32_t mode);
  virtual int CipherLayer(CPexByteBuffer& buffer, std::uint32_t mode);
  // Piece-wise file transform through the cipher layer: encoding writes [u32 n][n bytes] per piece
  // of `pieceSize` input bytes, decoding reads that form back.
  virtual int EncodeFile(const std::string& sourcePath, const std::string& targetPath, std::uint32_t pieceSize,
                         std::uint32_t mode);

 private:
  const std::uint8_t* key_;
  std::uint32_t keyBits_;
  std::uint32_t cipherFlags_;
  std::uint32_t compressFlags_;
  CPexCompressor compressor_;
  CPexEncryptor encryptor_;
};
