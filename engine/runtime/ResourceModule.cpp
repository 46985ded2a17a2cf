// ResourceModule
//   registration: files, data, directories, packs
//   lookup and reading
//   messages and life cycle
#include "engine/runtime/ResourceModule.h"

#include <algorithm>
#include <cstring>

#include "engine/runtime/GameCore.h"
#include "engine/runtime/KdrPack.h"
#include "engine/runtime/LmUtil.h"
#include "engine/runtime/ResourceNames.h"
#include "platform/core/Gbk.h"
#include "platform/core/Path.h"

namespace {

// `length` bytes from `offset`, into a new buffer of length + 1 with a 0 at the end; null when the
// bytes are not all in the file.
std::uint8_t* ReadRange(std::FILE* f, std::uint64_t offset, std::uint32_t length) {
  std::int64_t size = ResourceFileSize(f);
  if (size < 0 || offset + length > static_cast<std::uint64_t>(size)) return nullptr;
  if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return nullptr;
  auto* data = new std::uint8_t[std::size_t(length) + 1];
  if (std::fread(data, 1, length, f) != length) {
    delete[] data;
    return nullptr;
  }
  data[length] = 0;
  return data;
}

std::uint8_t* CopyWithTerminator(const std::uint8_t* bytes, std::size_t length) {
  auto* data = new std::uint8_t[length + 1];
  if (length) std::memcpy(data, bytes, length);
  data[length] = 0;
  return data;
}

// Visits the entries a walk of the pack reaches; returns how many.
template <class Visit>
int WalkPack(CLmPackFile& reader, Visit visit) {
  int walked = 0;
  reader.Rewind();
  PackEntry entry;
  bool more = reader.CurrentEntry(entry);
  while (more) {
    ++walked;
    visit(entry);
    more = reader.NextEntry(0) && reader.CurrentEntry(entry);
  }
  return walked;
}

ResourceRecord PackEntryRecord(const PackEntry& entry) {
  ResourceRecord record;
  record.key = entry.key;
  record.typeHash = entry.typeHash;
  record.classHash = ResourceClassHash(entry.typeHash);
  record.flags = kResPackEntry;
  record.offset = entry.offset;
  record.length = entry.length;
  return record;
}

}  // namespace

ResourceModule::~ResourceModule() {
  CloseFiles();
  for (auto& [key, record] : table_) record.FreeData();
  table_.clear();
}

// ---- registration: files, data, directories, packs ----------------------------------------------

void ResourceModule::Store(ResourceRecord record, bool replace) {
  if (table_.count(record.key)) {
    if (!replace) {
      delete[] record.data;
      return;
    }
    Free(record.key);
  }
  ResourceKey key = record.key;
  table_.emplace(key, std::move(record));
}

ResourceKey ResourceModule::AddFile(std::string_view path, const char* title) {
  // The file is only checked here; it is opened again when its bytes are first read, so that a
  // large skin does not hold one descriptor per file.
  std::FILE* f = OpenResourceFile(path);
  if (!f) return ResourceKey{};
  std::fclose(f);
  ResourceRecord record;
  record.key = MakeResourceKey(ResourceNameOf(path, title));
  record.typeHash = ResourceTypeHashOf(path);
  record.classHash = ResourceClassHash(record.typeHash);
  record.flags = kResLoose;
  record.path = plat::NormalizeSlashes(path);
  ResourceKey key = record.key;
  Store(std::move(record), true);
  return key;
}

ResourceKey ResourceModule::AddData(std::string_view fileName, const void* bytes, std::uint32_t length) {
  if (length && !bytes) return ResourceKey{};
  ResourceRecord record;
  record.key = MakeResourceKey(ResourceNameOf(fileName));
  record.typeHash = ResourceTypeHashOf(fileName);
  record.classHash = ResourceClassHash(record.typeHash);
  record.flags = kResLoose;
  record.length = length;
  auto* b = static_cast<const std::uint8_t*>(bytes);
  record.memory.assign(b, b + length);
  record.inMemory = true;
  record.data = CopyWithTerminator(record.memory.data(), length);
  ResourceKey key = record.key;
  Store(std::move(record), true);
  return key;
}

int ResourceModule::AddDirectory(std::string_view directory) {
  int count = 0;
  for (const std::string& path : plat::FilesInFolder(directory)) {
    ResourceKey key = AddFile(path, nullptr);
    if (!(key == ResourceKey{})) ++count;
  }
  return count;
}

const char* ResourceModule::KeepFailureText(std::string text) {
  failureTexts_.push_back(std::move(text));
  return failureTexts_.back().c_str();
}

int ResourceModule::ReportLoadFailure(const std::string& text) {
  WriteDailyLog("%s", text.c_str());
  PostModuleMessage(kLmErrorModuleId, kLmErrModuleFault, reinterpret_cast<LmParam>(KeepFailureText(text)), 0);
  return 0;
}

int ResourceModule::LoadPack(std::string_view path) {
  CLmPackFile reader(path);
  std::FILE* file = reader.IsOpen() ? OpenResourceFile(reader.Path()) : nullptr;
  if (!file) {
    char text[1024];
    std::snprintf(text, sizeof text, "资源包%s加载失败!", std::string(path).c_str());
    return ReportLoadFailure(text);
  }
  openFiles_.push_back(file);
  return WalkPack(reader, [&](const PackEntry& entry) {
    ResourceRecord record = PackEntryRecord(entry);
    record.file = file;
    Store(std::move(record), false);
  });
}

int ResourceModule::LoadPackFromMemory(const void* image, std::size_t size) {
  CLmMemPackFile reader(image, size);
  if (!reader.IsOpen()) {
    char text[1024];
    std::snprintf(text, sizeof text, "资源包%lx加载失败!",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(image)));
    return ReportLoadFailure(text);
  }
  auto* bytes = static_cast<const std::uint8_t*>(image);
  return WalkPack(reader, [&](const PackEntry& entry) {
    if (table_.count(entry.key)) return;
    ResourceRecord record = PackEntryRecord(entry);
    // The image is not kept: the entry's bytes are copied now (the reader checked the range).
    record.memory.assign(bytes + entry.offset, bytes + entry.offset + entry.length);
    record.inMemory = true;
    record.data = CopyWithTerminator(record.memory.data(), entry.length);
    Store(std::move(record), false);
  });
}

// ---- lookup and reading -------------------------------------------------------------------------

int ResourceModule::Exists(ResourceKey key) { return table_.count(key) ? 1 : 0; }

ResourceRecord* ResourceModule::GetData(ResourceKey key) {
  auto it = table_.find(key);
  if (it == table_.end()) return nullptr;
  ResourceRecord& r = it->second;
  if (r.data) return &r;
  if (r.inMemory) {
    // A memory block or memory-pack entry has no file: it is read again from its kept copy.
    r.data = CopyWithTerminator(r.memory.data(), r.memory.size());
    r.length = static_cast<std::uint32_t>(r.memory.size());
    return &r;
  }
  if ((r.flags & kResLooseBit) && !r.path.empty()) {
    // Only a loose file takes its length from the file.
    std::FILE* f = OpenResourceFile(r.path);
    if (!f) return nullptr;
    std::int64_t size = ResourceFileSize(f);
    if (size >= 0 && static_cast<std::uint64_t>(size) <= kMaxResourceBytes) {
      r.data = ReadRange(f, 0, static_cast<std::uint32_t>(size));
      if (r.data) r.length = static_cast<std::uint32_t>(size);
    }
    std::fclose(f);
    return r.data ? &r : nullptr;
  }
  if ((r.flags & kResPackBit) && r.file) {
    // Exactly the entry's own bytes (an empty entry gives an empty buffer).
    r.data = ReadRange(r.file, r.offset, r.length);
    return r.data ? &r : nullptr;
  }
  return nullptr;
}

std::uint8_t* ResourceModule::GetBytes(ResourceKey key) {
  ResourceRecord* r = GetData(key);
  return r ? r->data : nullptr;
}

void ResourceModule::Free(ResourceKey key) {
  auto it = table_.find(key);
  if (it == table_.end()) return;
  // Pack files stay open: all entries of a pack share one.
  it->second.FreeData();
  table_.erase(it);
}

void ResourceModule::FreeByName(std::string_view name) { Free(MakeResourceKey(ResourceNameOf(name))); }

// ---- messages and life cycle --------------------------------------------------------------------

int ResourceModule::OnModuleMessage(int code, LmParam param1, LmParam param2) {
  const char* text = reinterpret_cast<const char*>(param1);
  switch (code) {
    case kLmResAddFile:
      if (text) AddFile(text, nullptr);
      return 0;
    case kLmResAddDirectory:
      return text ? AddDirectory(text) : 0;
    case kLmResLoadPack:
      return text ? LoadPack(text) : 0;
    case kLmResLoadPackMemory:
      return LoadPackFromMemory(reinterpret_cast<const void*>(param1),
                                param2 > 0 ? static_cast<std::size_t>(param2) : 0);
    default:
      return LUMETRA_RETURN_OK;
  }
}

void ResourceModule::CloseFiles() {
  for (std::FILE* f : openFiles_) std::fclose(f);
  openFiles_.clear();
}

void ResourceModule::Uninit() {
  CloseFiles();
  // Records stay, without files to read from.
  for (auto& [key, record] : table_) {
    record.file = nullptr;
    record.path.clear();
  }
}
