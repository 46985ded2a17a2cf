// Resource packs (.kdr): a 176-byte header, a directory of 32-byte entries and the entries' data.
// A pack stores no names, only the key of each resource's name and the type hash of its source
// file's extension. All integers are unsigned 32-bit little-endian.
//
// A pack from disk is outside input: the readers accept it only when the directory lies inside it
// and every entry's data lies inside it, and they never walk past the smaller of the index bound
// and the entry count.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/LmHash.h"

inline constexpr std::size_t kPackHeaderSize = 176;
inline constexpr std::size_t kPackEntrySize = 32;
inline constexpr std::size_t kPackBoundOffset = 100;
inline constexpr std::size_t kPackCountOffset = 104;

struct PackHeader {
  std::array<std::uint8_t, kPackHeaderSize> bytes{};  // as stored
  std::uint32_t indexBound = 0;
  std::uint32_t entryCount = 0;
};

struct PackEntry {
  ResourceKey key;
  std::uint32_t offset = 0;  // from the start of the pack
  std::uint32_t length = 0;
  std::uint32_t typeHash = 0;
  std::array<std::uint8_t, 8> reserved{};
};

// Pack and loose resource files: opened for reading (null on failure) and sized (-1 on failure;
// the position is back at the start afterwards).
std::FILE* OpenResourceFile(std::string_view path);
std::int64_t ResourceFileSize(std::FILE* file);

// Parsing and writing of the fixed records, field by field.
PackHeader ParsePackHeader(const std::uint8_t* bytes);  // kPackHeaderSize bytes
PackEntry ParsePackEntry(const std::uint8_t* bytes);    // kPackEntrySize bytes
void WritePackEntry(const PackEntry& entry, std::uint8_t* bytes);

// The reader over a pack file. The file is opened to read the directory and again for each read.
class CLmPackFile {
 public:
  explicit CLmPackFile(std::string_view path);

  // Virtual operations, in slot order.
  virtual bool ReadEntry(std::uint32_t index, void* buffer, std::uint32_t size);
  // A new buffer of exactly the entry's length, or null.
  virtual std::unique_ptr<std::uint8_t[]> ReadEntryAlloc(std::uint32_t index);
  virtual bool IsOpen();
  virtual ~CLmPackFile();

  void Rewind() { current_ = 0; }
  // The entry at the current index; false when the walk has no entry there.
  bool CurrentEntry(PackEntry& out) const;
  // Advances to the next entry (of `typeHash`, when not 0); false at the end of the walk.
  bool NextEntry(std::uint32_t typeHash);

  const PackHeader& Header() const { return header_; }
  const std::vector<PackEntry>& Directory() const { return directory_; }
  const std::string& Path() const { return path_; }
  std::uint32_t Current() const { return current_; }
  // Entries a walk may visit: min(index bound, entry count).
  std::uint32_t WalkLimit() const;

 protected:
  CLmPackFile() = default;
  // Reads the header and directory from `image` (the first `available` bytes of a pack of
  // `packSize` bytes); false, leaving the reader empty, when anything lies outside the pack.
  bool LoadDirectory(const std::uint8_t* image, std::size_t available, std::uint64_t packSize);
  bool EntryReadable(std::uint32_t index, std::uint32_t size) const;

  std::vector<PackEntry> directory_;
  PackHeader header_;
  std::string path_;  // kept only when the pack was accepted
  std::uint32_t current_ = 0;
};

// The reader over a pack image in memory (not owned; it must outlive the reader).
class CLmMemPackFile : public CLmPackFile {
 public:
  CLmMemPackFile(const void* image, std::size_t size);

  bool ReadEntry(std::uint32_t index, void* buffer, std::uint32_t size) override;
  bool IsOpen() override { return image_ != nullptr; }
  ~CLmMemPackFile() override;

 private:
  const std::uint8_t* image_ = nullptr;  // null unless the image was accepted
};

// Builds packs the readers and ResourceModule take: each resource is named from its file name
// (title + class extension, GBK) exactly as a loose file would be.
class CLmPackWriter {
 public:
  // `fileName` is a file name with its extension ("Button.png"); false when a resource of the same
  // name is already in the pack or the pack would pass 4 GiB.
  bool Add(std::string_view fileName, std::string_view bytes);
  // Adds the file under its own name.
  bool AddFile(std::string_view path);
  // Adds every plain file directly in the folder, in name order; returns how many were added.
  int AddDirectory(std::string_view folder);

  std::size_t Count() const { return items_.size(); }
  std::string Build() const;
  bool Save(std::string_view path) const;

 private:
  struct Item {
    PackEntry entry;
    std::string bytes;
  };
  std::vector<Item> items_;
  std::uint64_t dataBytes_ = 0;
};
