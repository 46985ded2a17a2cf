/*
 * Reads and builds resource packs. Opening a pack checks its header and directory once, and from
 * then on entries are addressed by index or visited with a cursor that starts at the first one.
 * The file reader holds no open handle and reopens its path for each read, while the memory reader
 * shares the directory logic and copies straight from the image. The writer collects items in
 * memory and lays out the whole pack only when it is built, which is when the data offsets become
 * known.
 */
#include "engine/runtime/KdrPack.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "engine/runtime/ResourceNames.h"
#include "platform/core/Gbk.h"
#include "platform/core/Path.h"

namespace {

// Assembled byte by byte, so neither the host's byte order nor the alignment of the pointer
// matters.
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

void PutLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

// unique_ptr calls this only for a non-null pointer, so a failed open never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenRead(const std::string& path) { return FilePtr(OpenResourceFile(path)); }

}  // namespace

std::FILE* OpenResourceFile(std::string_view path) { return std::fopen(plat::NativePath(path).c_str(), "rb"); }

std::int64_t ResourceFileSize(std::FILE* file) {
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  const off_t size = ftello(file);
  if (fseeko(file, 0, SEEK_SET) != 0) return -1;
  return size < 0 ? -1 : static_cast<std::int64_t>(size);
}

// Does no bounds check; the caller must have made sure that the whole header is there.
PackHeader ParsePackHeader(const std::uint8_t* bytes) {
  PackHeader h;
  std::memcpy(h.bytes.data(), bytes, kPackHeaderSize);
  h.indexBound = Le32(bytes + kPackBoundOffset);
  h.entryCount = Le32(bytes + kPackCountOffset);
  return h;
}

PackEntry ParsePackEntry(const std::uint8_t* b) {
  PackEntry e;
  // The 32 bytes are three key words at 0, 4 and 8, then offset at 12, length at 16, type hash at
  // 20 and 8 reserved bytes at 24. WritePackEntry mirrors this layout, so both must change
  // together.
  e.key = ResourceKey{Le32(b), Le32(b + 4), Le32(b + 8)};
  e.offset = Le32(b + 12);
  e.length = Le32(b + 16);
  e.typeHash = Le32(b + 20);
  std::memcpy(e.reserved.data(), b + 24, 8);
  return e;
}

void WritePackEntry(const PackEntry& e, std::uint8_t* b) {
  PutLe32(b, e.key.a);
  PutLe32(b + 4, e.key.b);
  PutLe32(b + 8, e.key.c);
  PutLe32(b + 12, e.offset);
  PutLe32(b + 16, e.length);
  PutLe32(b + 20, e.typeHash);
  std::memcpy(b + 24, e.reserved.data(), 8);
}

// ---- CLmPackFile --------------------------------------------------------------------------------

CLmPackFile::CLmPackFile(std::string_view path) {
  // Every failure below simply returns and leaves path_ empty, which is what IsOpen tests; the
  // constructor reports nothing else.
  std::string p = plat::NormalizeSlashes(path);
  FilePtr f = OpenRead(p);
  if (!f) return;
  const std::int64_t fileSize = ResourceFileSize(f.get());
  if (fileSize < static_cast<std::int64_t>(kPackHeaderSize)) return;
  const auto size = static_cast<std::uint64_t>(fileSize);
  std::uint8_t head[kPackHeaderSize];
  if (std::fread(head, 1, kPackHeaderSize, f.get()) != kPackHeaderSize) return;
  std::uint32_t count = Le32(head + kPackCountOffset);
  // Computed in 64 bits because a large count times 32 does not fit in 32. Ten entries end at 176
  // + 320 = 496. Comparing this with the file size before allocating keeps a corrupt count from
  // requesting more memory than the file has bytes.
  std::uint64_t dirEnd = kPackHeaderSize + std::uint64_t(count) * kPackEntrySize;
  if (dirEnd > size) return;  // the directory would run past the end of the file
  std::vector<std::uint8_t> image(static_cast<std::size_t>(dirEnd));
  std::memcpy(image.data(), head, kPackHeaderSize);
  // The header has already been read and the file stands behind it, so only the directory remains;
  // an empty pack has nothing more to read.
  std::size_t rest = image.size() - kPackHeaderSize;
  if (rest && std::fread(image.data() + kPackHeaderSize, 1, rest, f.get()) != rest) return;
  if (LoadDirectory(image.data(), image.size(), size)) path_ = p;
}

CLmPackFile::~CLmPackFile() {
  directory_.clear();
  header_ = PackHeader{};
  current_ = 0;
}

// The file reader passes only header and directory as available, the memory reader its whole
// image, so entry data is checked against packSize instead. Everything is parsed into locals first
// and the members change only after the last check, so a rejected pack leaves them untouched.
bool CLmPackFile::LoadDirectory(const std::uint8_t* image, std::size_t available, std::uint64_t packSize) {
  if (!image || available < kPackHeaderSize || packSize < available) return false;
  PackHeader header = ParsePackHeader(image);
  std::uint64_t dirEnd = kPackHeaderSize + std::uint64_t(header.entryCount) * kPackEntrySize;
  if (dirEnd > available) return false;
  std::vector<PackEntry> directory;
  directory.reserve(header.entryCount);
  for (std::uint32_t i = 0; i < header.entryCount; ++i) {
    PackEntry e = ParsePackEntry(image + kPackHeaderSize + std::size_t(i) * kPackEntrySize);
    // The sum needs 64 bits: offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 and pass. A
    // single bad entry rejects the whole pack.
    if (std::uint64_t(e.offset) + e.length > packSize) return false;
    directory.push_back(e);
  }
  header_ = header;
  directory_ = std::move(directory);
  current_ = 0;
  return true;
}

std::uint32_t CLmPackFile::WalkLimit() const {
  // Reads obey this limit as well as walks: with a bound of 8 and 10 entries, entries 8 and 9
  // appear in Directory() but cannot be read.
  return std::min<std::uint32_t>(header_.indexBound, static_cast<std::uint32_t>(directory_.size()));
}

bool CLmPackFile::IsOpen() { return !path_.empty(); }

bool CLmPackFile::CurrentEntry(PackEntry& out) const {
  if (current_ >= WalkLimit()) return false;
  out = directory_[current_];
  return true;
}

bool CLmPackFile::NextEntry(std::uint32_t typeHash) {
  const std::uint32_t limit = WalkLimit();
  // Moves before it tests, so the entry under the cursor is never reported; after Rewind, look at
  // entry 0 with CurrentEntry. When nothing matches, the cursor stays on the last entry. Comparing
  // current_ + 1 avoids the underflow of limit - 1 in an empty pack.
  while (current_ + 1 < limit) {
    ++current_;
    if (typeHash == 0 || directory_[current_].typeHash == typeHash) return true;
  }
  return false;
}

bool CLmPackFile::EntryReadable(std::uint32_t index, std::uint32_t size) const {
  // The buffer may be larger than the entry; ReadEntry fills only the entry's length and does not
  // report it, so callers take it from the directory.
  return index < WalkLimit() && directory_[index].length <= size;
}

bool CLmPackFile::ReadEntry(std::uint32_t index, void* buffer, std::uint32_t size) {
  if (!IsOpen() || !EntryReadable(index, size)) return false;
  const PackEntry& e = directory_[index];
  // An empty entry succeeds without opening the file, and a null buffer is accepted for it.
  if (e.length == 0) return true;
  if (!buffer) return false;
  FilePtr f = OpenRead(path_);
  if (!f) return false;
  // The file may have changed since the directory was read.
  const std::int64_t fileSize = ResourceFileSize(f.get());
  if (fileSize < 0 || std::uint64_t(e.offset) + e.length > static_cast<std::uint64_t>(fileSize)) return false;
  if (fseeko(f.get(), static_cast<off_t>(e.offset), SEEK_SET) != 0) return false;
  return std::fread(buffer, 1, e.length, f.get()) == e.length;
}

std::unique_ptr<std::uint8_t[]> CLmPackFile::ReadEntryAlloc(std::uint32_t index) {
  if (!IsOpen() || index >= WalkLimit()) return nullptr;
  std::uint32_t length = directory_[index].length;
  // For an empty entry this is still a non-null pointer, so null always means failure. ReadEntry
  // is virtual, so the memory reader uses this method unchanged.
  auto buffer = std::make_unique<std::uint8_t[]>(length);
  if (!ReadEntry(index, buffer.get(), length)) return nullptr;
  return buffer;
}

// ---- CLmMemPackFile -----------------------------------------------------------------------------

CLmMemPackFile::CLmMemPackFile(const void* image, std::size_t size) {
  auto* bytes = static_cast<const std::uint8_t*>(image);
  // The whole pack is present, so the same size serves as both available bytes and pack size.
  if (bytes && LoadDirectory(bytes, size, size)) image_ = bytes;
}

CLmMemPackFile::~CLmMemPackFile() { image_ = nullptr; }

bool CLmMemPackFile::ReadEntry(std::uint32_t index, void* buffer, std::uint32_t size) {
  if (!image_ || !EntryReadable(index, size)) return false;
  const PackEntry& e = directory_[index];
  if (e.length == 0) return true;
  if (!buffer) return false;
  // Needs no range check because LoadDirectory has verified each entry against the image size; the
  // image must therefore stay unchanged while the reader is in use.
  std::memcpy(buffer, image_ + e.offset, e.length);
  return true;
}

// ---- CLmPackWriter ------------------------------------------------------------------------------

bool CLmPackWriter::Add(std::string_view fileName, std::string_view bytes) {
  PackEntry e;
  e.key = MakeResourceKey(ResourceNameOf(fileName));
  e.typeHash = ResourceTypeHashOf(fileName);
  e.length = static_cast<std::uint32_t>(bytes.size());
  // Only the name key decides what is a duplicate; the type hash is not compared. The first item
  // added keeps its place.
  for (const Item& item : items_)
    if (item.entry.key == e.key) return false;
  // The + 1 counts the new item's own directory entry: a third item gives 176 + 3 * 32 = 272.
  // Keeping the total within 32 bits is what allows Build to narrow its offsets.
  std::uint64_t dirEnd = kPackHeaderSize + (items_.size() + 1) * kPackEntrySize;
  if (bytes.size() > 0xFFFFFFFFu || dirEnd + dataBytes_ + bytes.size() > 0xFFFFFFFFu) return false;
  dataBytes_ += bytes.size();
  items_.push_back(Item{e, std::string(bytes)});
  return true;
}

bool CLmPackWriter::AddFile(std::string_view path) {
  std::optional<std::string> data = plat::ReadWholeFile(path, 0xFFFFFFFFu);
  return data && Add(plat::FileNameOf(path), *data);
}

int CLmPackWriter::AddDirectory(std::string_view folder) {
  int added = 0;
  // Files that cannot be read or are refused by Add are skipped without stopping the rest, so the
  // result can be lower than the number of files.
  for (const std::string& path : plat::FilesInFolder(folder)) added += AddFile(path) ? 1 : 0;
  return added;
}

std::string CLmPackWriter::Build() const {
  const std::uint32_t n = static_cast<std::uint32_t>(items_.size());
  std::size_t dirEnd = kPackHeaderSize + std::size_t(n) * kPackEntrySize;
  // dataBytes_ must equal the sum of all item sizes, since it alone sizes the output that the
  // copies below fill.
  std::string out(dirEnd + dataBytes_, '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(out.data());
  PutLe32(p + kPackBoundOffset, n);
  PutLe32(p + kPackCountOffset, n);
  std::size_t offset = dirEnd;
  for (std::uint32_t i = 0; i < n; ++i) {
    // Works on a copy, so the stored items keep no offset and more can be added before another
    // Build. Data follows without padding: items of 5 and 7 bytes start at 240 and 245, and the
    // pack is 252 bytes long.
    PackEntry e = items_[i].entry;
    e.offset = static_cast<std::uint32_t>(offset);
    WritePackEntry(e, p + kPackHeaderSize + std::size_t(i) * kPackEntrySize);
    std::memcpy(p + offset, items_[i].bytes.data(), items_[i].bytes.size());
    offset += items_[i].bytes.size();
  }
  return out;
}

bool CLmPackWriter::Save(std::string_view path) const { return plat::WriteWholeFile(path, Build()); }
