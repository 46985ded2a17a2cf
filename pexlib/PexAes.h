// The AES block cipher (128-bit blocks; 128-, 192- and 256-bit keys) in its table-driven form, and
// the two buffer operations the codec uses: ECB with the last block zero-padded. Where the processor
// has AES instructions the same key schedules run on them instead (chosen once at run time); the
// tables stay the fallback and the reference the instructions are checked against.
#pragma once

#include <cstdint>

// No virtual destructor, as in the original layout: the object lives on its user's stack.
class CPexAes {
 public:
  // False (and the object unusable) for key sizes outside 97-128, 161-192 and 225-256 bits.
  virtual bool SetKey(const std::uint8_t* key, std::uint32_t keyBits);
  virtual void EncryptBlock(const std::uint8_t in[16], std::uint8_t out[16]) const;
  virtual void DecryptBlock(const std::uint8_t in[16], std::uint8_t out[16]) const;

  // Out length = length - length % 16 + 16: every whole block, then one block of the 0-15
  // remaining bytes padded with zeros. With a null output only the length is reported.
  bool EncryptBuffer(const std::uint8_t* input, std::uint32_t length, std::uint8_t* output,
                     std::uint32_t* outLength) const;
  // Deciphers every whole block; a trailing partial block is zero-completed. Padding stays.
  bool DecryptBuffer(const std::uint8_t* input, std::uint32_t length, std::uint8_t* output,
                     std::uint32_t* outLength) const;

  // Whether this processor has the AES instructions, and whether the block operations use them
  // (by default whenever it has them). UseCpuInstructions returns the previous choice; asking for
  // them on a processor without them keeps the tables. Process-wide; meant for tests and benchmarks.
  static bool CpuInstructionsAvailable();
  static bool UsesCpuInstructions();
  static bool UseCpuInstructions(bool use);

  static std::uint32_t BufferLength(std::uint32_t length) { return length - length % 16 + 16; }
  bool HasKey() const { return nk_ != 0; }

 private:
  std::uint32_t nk_ = 0;
  std::uint32_t encryptKey_[60] = {};
  std::uint32_t decryptKey_[60] = {};
};
