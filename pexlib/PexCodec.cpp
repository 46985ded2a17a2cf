/*
 * Wraps a message in two layers, deflate compression and then block encryption, and undoes them in
 * reverse order. Each layer puts a header of five words before its body, so the cipher header is
 * outermost and the compression header is encrypted along with the data when the cipher is on. A
 * layer that changes the data builds its result in a vector and then puts that back into the
 * caller's buffer. The flags in a header tell the decoder whether the layer was applied; zero
 * means the body was left as it is. EncodeFile runs the cipher layer alone, piece by piece.
 */
#include "pexlib/PexCodec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "pexlib/PexAes.h"
#include "platform/core/Path.h"

namespace {

constexpr std::uint32_t kDeflateReadPiece = 32768;
constexpr std::uint32_t kDeflateOutArea = 4096;
constexpr std::uint32_t kInflateReadPiece = 4096;
constexpr std::uint32_t kInflateOutArea = 32768;

// inputLength is the size before the layer ran and bodyLength the size after it. Decoding checks
// the body against the second, and the cipher layer cuts off its padding with the first.
struct LayerHeader {
  std::uint32_t flags, inputLength, reserved1, reserved2, bodyLength;
};

void PutHeader(CPexByteBuffer& buffer, const LayerHeader& h) {
  std::uint8_t bytes[kPexLayerHeaderSize];
  PexStoreU32(bytes, h.flags);
  PexStoreU32(bytes + 4, h.inputLength);
  PexStoreU32(bytes + 8, h.reserved1);
  PexStoreU32(bytes + 12, h.reserved2);
  PexStoreU32(bytes + 16, h.bodyLength);
  buffer.Prepend(bytes, sizeof bytes);
}

// The header is removed before the caller has judged its fields, so a decode that fails later
// leaves the buffer changed.
bool TakeHeader(CPexByteBuffer& buffer, LayerHeader& h) {
  if (buffer.Length() < kPexLayerHeaderSize) return false;
  const std::uint8_t* p = buffer.At(0);
  h = {PexLoadU32(p), PexLoadU32(p + 4), PexLoadU32(p + 8), PexLoadU32(p + 12), PexLoadU32(p + 16)};
  buffer.Consume(kPexLayerHeaderSize);
  return true;
}

// Replaces the buffer's content with `bytes`.
bool Replace(CPexByteBuffer& buffer, const std::uint8_t* bytes, std::uint32_t count) {
  // The bytes must come from outside this buffer, since Append copies into the same block or frees
  // it when it has to grow.
  buffer.Clear();
  return count == 0 || buffer.Append(bytes, count) == count;
}

// Each message is a zlib stream of its own, so no history can pass between messages; what can be
// kept is the deflate state itself (some 270 KB that deflateInit allocates and the first deflate
// touches). One per thread, reset for every message, instead of set up again each time.
class DeflateContext {
 public:
  DeflateContext() { ready_ = deflateInit(&z_, Z_DEFAULT_COMPRESSION) == Z_OK; }
  ~DeflateContext() {
    if (ready_) deflateEnd(&z_);
  }
  DeflateContext(const DeflateContext&) = delete;
  DeflateContext& operator=(const DeflateContext&) = delete;

  // The stream, ready for a new message; null when zlib could not be set up.
  z_stream* Begin() {
    // This tries again when the constructor's setup failed or an earlier reset gave the state up.
    if (!ready_) ready_ = deflateInit(&z_, Z_DEFAULT_COMPRESSION) == Z_OK;
    if (!ready_) return nullptr;
    // The reset drops whatever the previous message left, even one that failed halfway, but keeps
    // the allocated memory. If it fails, the state is freed and zeroed so that the next call
    // starts from deflateInit.
    if (deflateReset(&z_) != Z_OK) {
      deflateEnd(&z_);
      z_ = z_stream{};
      ready_ = false;
      return nullptr;
    }
    return &z_;
  }
  std::uint8_t* Piece() { return piece_.data(); }

 private:
  z_stream z_{};
  bool ready_ = false;
  std::vector<std::uint8_t> piece_ = std::vector<std::uint8_t>(kDeflateReadPiece);
};

DeflateContext& ThreadDeflate() {
  thread_local DeflateContext context;
  return context;
}

}  // namespace

bool CPexMemoryReadStream::Read(void* target, std::uint32_t count, std::uint32_t* done) {
  if (done == nullptr) return false;
  // The end of the data is not an error: the call succeeds with *done = 0, which both zlib loops
  // take as their signal to stop.
  const std::uint32_t n = std::min(count, size_ - position_);
  if (n != 0) std::memcpy(target, data_ + position_, n);
  position_ += n;
  *done = n;
  return true;
}

bool CPexByteArrayWriteStream::Write(const void* bytes, std::uint32_t count, std::uint32_t* done) {
  // The inner min keeps the subtraction from wrapping should position_ lie beyond limit_. A
  // refused write leaves the sink and the position as they were.
  if (count > limit_ - std::min(limit_, position_)) return false;
  if (position_ + count > sink_.size()) sink_.resize(position_ + count);
  if (count != 0) std::memcpy(sink_.data() + position_, bytes, count);
  position_ += count;
  if (done != nullptr) *done = count;
  return true;
}

int PexZlibCompress(const std::uint8_t* input, std::uint32_t length, std::vector<std::uint8_t>& out) {
  out.clear();
  DeflateContext& context = ThreadDeflate();
  z_stream* stream = context.Begin();
  if (stream == nullptr) return 0;
  z_stream& z = *stream;
  CPexMemoryReadStream source(input, length);
  CPexByteArrayWriteStream sink(out, CPexByteBuffer::kMaxSize);
  std::uint8_t* piece = context.Piece();
  std::uint8_t area[kDeflateOutArea];
  bool ok = true;
  for (;;) {
    std::uint32_t got = 0;
    if (!source.Read(piece, kDeflateReadPiece, &got) || got == 0) break;
    z.next_in = piece;
    z.avail_in = got;
    int rc;
    std::uint32_t written = 0;
    // A completely filled area can mean that more output is waiting, so the loop goes round again;
    // a partly filled one shows that deflate is done with this piece.
    do {
      z.next_out = area;
      z.avail_out = sizeof area;
      // The sync flush brings out everything for the input so far, up to a byte boundary, but
      // never finishes the stream. A compressed message therefore carries no end mark.
      rc = deflate(&z, Z_SYNC_FLUSH);
      // No progress possible: the previous call filled the area exactly and had nothing left.
      if (rc == Z_BUF_ERROR) break;
      const std::uint32_t produced = sizeof area - z.avail_out;
      if (rc != Z_OK || !sink.Write(area, produced, &written)) {
        ok = false;
        break;
      }
    } while (written != 0 && z.avail_out == 0);
    if (!ok) break;
  }
  z.next_in = nullptr;
  z.avail_in = 0;
  // Empty input never reaches deflate and so returns 0; CompressLayer then sends it as an
  // uncompressed body of length 0.
  if (!ok || out.empty()) {
    out.clear();
    return 0;
  }
  return 1;
}

int PexZlibDecompress(const std::uint8_t* input, std::uint32_t length, std::vector<std::uint8_t>& out,
                      std::uint32_t limit) {
  out.clear();
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return 0;
  CPexMemoryReadStream source(input, length);
  CPexByteArrayWriteStream sink(out, limit);
  std::uint8_t piece[kInflateReadPiece];
  std::vector<std::uint8_t> area(kInflateOutArea);
  bool ok = true, ended = false;
  while (ok && !ended) {
    std::uint32_t got = 0;
    // Running out of input without Z_STREAM_END has to count as a normal end, because
    // PexZlibCompress does not write one.
    if (!source.Read(piece, sizeof piece, &got) || got == 0) break;
    z.next_in = piece;
    z.avail_in = got;
    do {
      z.next_out = area.data();
      z.avail_out = kInflateOutArea;
      const int rc = inflate(&z, Z_SYNC_FLUSH);
      // Z_STREAM_END: a normally terminated stream; its last output counts too. Z_BUF_ERROR: no
      // progress possible with this input, the next piece continues it.
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
        ok = false;
        break;
      }
      std::uint32_t written = 0;
      // The sink refuses output beyond the limit, which bounds how far a small input can expand;
      // the partial result is then thrown away.
      if (!sink.Write(area.data(), kInflateOutArea - z.avail_out, &written)) {
        ok = false;
        break;
      }
      if (rc == Z_STREAM_END) {
        ended = true;
        break;
      }
      if (rc == Z_BUF_ERROR) break;
    } while (z.avail_out == 0);
  }
  inflateEnd(&z);
  if (!ok || out.empty()) {
    out.clear();
    return 0;
  }
  return 1;
}

int CPexCompressor::Process(const std::uint8_t* input, std::uint32_t length, std::vector<std::uint8_t>& out,
                            std::uint32_t flags) const {
  if (!(flags & kPexCompressLayer)) return 0;
  if (flags & kPexModeEncode) return PexZlibCompress(input, length, out);
  if (flags & kPexModeDecode) return PexZlibDecompress(input, length, out);
  return 0;
}

int CPexEncryptor::Process(const std::uint8_t* key, std::uint32_t keyBits, const std::uint8_t* input,
                           std::uint32_t length, std::uint8_t* output, std::uint32_t outCapacity,
                           std::uint32_t* outLength, std::uint32_t flags) const {
  if (!(flags & kPexCipherLayer) || outLength == nullptr) return 0;
  // Checked before BufferLength adds up to 16 bytes, so that sum cannot wrap.
  if (length > CPexByteBuffer::kMaxSize) return 0;
  *outLength = CPexAes::BufferLength(length);
  // A null output makes this a size query: it returns 0 although *outLength is set, so the caller
  // must look at the length and not at the result.
  if (output == nullptr) return 0;
  if (outCapacity < *outLength || key == nullptr) return 0;
  CPexAes aes;
  // The key schedule is built anew for each call, and an unsupported key size is first noticed
  // here.
  if (!aes.SetKey(key, keyBits)) return 0;
  if (flags & kPexModeEncode) return aes.EncryptBuffer(input, length, output, outLength) ? 1 : 0;
  if (flags & kPexModeDecode) return aes.DecryptBuffer(input, length, output, outLength) ? 1 : 0;
  return 0;
}

// Only the key pointer is kept, so the key must outlive every later Process and EncodeFile call.
// Nothing is checked here; a bad key or size shows up when the cipher layer runs.
CPexCodec::CPexCodec(const std::uint8_t* key, std::uint32_t keyBits, std::uint32_t cipherFlags,
                     std::uint32_t compressFlags)
    : key_(key), keyBits_(keyBits), cipherFlags_(cipherFlags), compressFlags_(compressFlags) {}

int CPexCodec::SetParams(const std::uint8_t* key, std::uint32_t keyBits, std::uint32_t cipherFlags,
                         std::uint32_t compressFlags) {
  key_ = key;
  keyBits_ = keyBits;
  cipherFlags_ = cipherFlags;
  compressFlags_ = compressFlags;
  return 1;
}

int CPexCodec::Process(CPexByteBuffer& buffer, std::uint32_t mode) {
  // Compression comes first because enciphered data hardly compresses. Decoding has to remove the
  // outer cipher layer before the compression header can be read. The second layer is skipped when
  // the first fails, and the buffer is not restored.
  if (mode == kPexModeEncode) return CompressLayer(buffer, mode) && CipherLayer(buffer, mode) ? 1 : 0;
  if (mode == kPexModeDecode) return CipherLayer(buffer, mode) && CompressLayer(buffer, mode) ? 1 : 0;
  return 0;
}

int CPexCodec::CompressLayer(CPexByteBuffer& buffer, std::uint32_t mode) {
  if (mode == kPexModeEncode) {
    const std::uint32_t n = buffer.Length();
    // Leaves room for the header even when the body goes out uncompressed.
    if (n > CPexByteBuffer::kMaxSize - kPexLayerHeaderSize) return 0;
    std::vector<std::uint8_t> out;
    // A compression failure is not an error: the body then goes as it is, marked as not applied.
    if (compressFlags_ == 0 || !compressor_.Process(buffer.Data(), n, out, compressFlags_ | kPexModeEncode) ||
        out.size() > CPexByteBuffer::kMaxSize - kPexLayerHeaderSize) {
      PutHeader(buffer, {0, n, 0, 0, n});
      return 1;
    }
    const auto m = static_cast<std::uint32_t>(out.size());
    if (!Replace(buffer, out.data(), m)) return 0;
    // 1000 bytes that deflate to 300 get the header {compressFlags_, 1000, 0, 0, 300}.
    PutHeader(buffer, {compressFlags_, n, 0, 0, m});
    return 1;
  }
  if (mode == kPexModeDecode) {
    LayerHeader h;
    if (!TakeHeader(buffer, h)) return 0;
    if (h.flags == 0) return 1;
    if (buffer.Length() != h.bodyLength) return 0;
    std::vector<std::uint8_t> out;
    // The flags of the message decide, not compressFlags_, so a codec set to send uncompressed can
    // still read compressed messages.
    if (!compressor_.Process(buffer.Data(), buffer.Length(), out, h.flags | kPexModeDecode)) return 0;
    return Replace(buffer, out.data(), static_cast<std::uint32_t>(out.size())) ? 1 : 0;
  }
  return 0;
}

int CPexCodec::CipherLayer(CPexByteBuffer& buffer, std::uint32_t mode) {
  if (mode == kPexModeEncode) {
    const std::uint32_t n = buffer.Length();
    if (cipherFlags_ == 0) {
      if (n > CPexByteBuffer::kMaxSize - kPexLayerHeaderSize) return 0;
      PutHeader(buffer, {0, n, 0, 0, n});
      return 1;
    }
    std::uint32_t m = 0;
    // This is the size query, whose result is 0 by design. m starts at 0, so a refused query is
    // caught by the next test.
    encryptor_.Process(key_, keyBits_, buffer.Data(), n, nullptr, 0, &m, cipherFlags_ | kPexModeEncode);
    if (m == 0 || m > CPexByteBuffer::kMaxSize - kPexLayerHeaderSize) return 0;
    std::vector<std::uint8_t> out(m);
    if (!encryptor_.Process(key_, keyBits_, buffer.Data(), n, out.data(), m, &m, cipherFlags_ | kPexModeEncode))
      return 0;
    if (!Replace(buffer, out.data(), m)) return 0;
    // For n = 100 the body is 100 - 4 + 16 = 112 bytes. The header records both numbers, as the
    // zero padding alone could not show where the data ended.
    PutHeader(buffer, {cipherFlags_, n, 0, 0, m});
    return 1;
  }
  if (mode == kPexModeDecode) {
    LayerHeader h;
    if (!TakeHeader(buffer, h)) return 0;
    if (h.flags == 0) return 1;
    // inputLength may not exceed the body, or the final Replace would take bytes that were never
    // deciphered.
    if (buffer.Length() != h.bodyLength || h.inputLength > h.bodyLength) return 0;
    std::uint32_t m = 0;
    encryptor_.Process(key_, keyBits_, buffer.Data(), buffer.Length(), nullptr, 0, &m, h.flags | kPexModeDecode);
    if (m == 0) return 0;
    // The query adds a block here too: a body of 112 bytes gives m = 128. That is working room;
    // with inputLength = 100, just the first 100 bytes are put back.
    std::vector<std::uint8_t> out(m);
    if (!encryptor_.Process(key_, keyBits_, buffer.Data(), buffer.Length(), out.data(), m, &m,
                            h.flags | kPexModeDecode))
      return 0;
    return Replace(buffer, out.data(), h.inputLength) ? 1 : 0;
  }
  return 0;
}

int CPexCodec::EncodeFile(const std::string& sourcePath, const std::string& targetPath, std::uint32_t pieceSize,
                          std::uint32_t mode) {
  // Half the limit leaves ample room for the padding block and the header that the cipher layer
  // adds to a piece.
  if (pieceSize == 0 || pieceSize > CPexByteBuffer::kMaxSize / 2) return 0;
  const auto source = plat::ReadWholeFile(sourcePath);
  if (!source) return 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(source->data());
  const std::size_t size = source->size();
  std::string target;
  CPexByteBuffer piece;
  std::size_t pos = 0;
  while (pos < size) {
    std::uint32_t n;
    if (mode == kPexModeEncode) {
      n = static_cast<std::uint32_t>(std::min<std::size_t>(pieceSize, size - pos));
    } else if (mode == kPexModeDecode) {
      // Each encoded piece follows a 4-byte length, so both the length word and the bytes it
      // announces must fit in what is left of the file.
      if (size - pos < 4) return 0;
      n = PexLoadU32(bytes + pos);
      pos += 4;
      if (n > size - pos || n > CPexByteBuffer::kMaxSize) return 0;
    } else {
      return 0;
    }
    piece.Clear();
    if (n != 0 && piece.Append(bytes + pos, n) != n) return 0;
    pos += n;
    if (!CipherLayer(piece, mode)) return 0;
    if (mode == kPexModeEncode) {
      // The length word counts the layer header and the body. A 1000-byte piece with the cipher on
      // becomes a 1008-byte body behind its header, with this word in front.
      std::uint8_t word[4];
      PexStoreU32(word, piece.Length());
      target.append(reinterpret_cast<const char*>(word), 4);
    }
    target.append(reinterpret_cast<const char*>(piece.Data()), piece.Length());
  }
  // The target is written only after every piece has succeeded, so an earlier failure does not
  // touch an existing file. An empty source gives an empty target.
  return plat::WriteWholeFile(targetPath, target) ? 1 : 0;
}
