// Base64 of RFC 4648 (A-Z a-z 0-9 + /, padding '='). The text encoder breaks lines for mail-like
// use; anything placed in a protocol header uses the byte encoder, which never breaks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CPexBase64 {
 public:
  CPexBase64() = default;
  virtual void BuildTable();
  virtual ~CPexBase64() = default;
  // Results: 1 when decoding ended at a '=' (a padded end), 0 otherwise; after a failure the output
  // is empty.
  virtual int DecodeText(const std::string& text, std::vector<std::uint8_t>& bytes);
  virtual int DecodeBytes(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& bytes);
  // CR LF after every 72 characters that end a whole three-byte group.
  virtual void EncodeText(const std::vector<std::uint8_t>& bytes, std::string& text);
  virtual void EncodeBytes(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& output);

 private:
  int Decode(const std::uint8_t* input, std::size_t size, std::vector<std::uint8_t>& bytes);
  static void Encode(const std::uint8_t* bytes, std::size_t size, bool lineBreaks, std::string& out);

  bool built_ = false;
  std::uint8_t table_[256] = {};
};
