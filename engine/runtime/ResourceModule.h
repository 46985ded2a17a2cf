// ResourceModule (1001): the engine's table of named resources. Loose files, directories, memory
// blocks and packs (from a file or from memory) are registered by name and found by the key of
// that name; bytes are read when first asked for and kept until released.
//
// Loose files registered later replace earlier ones of the same name; pack entries never replace
// a resource that is already there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/LmHash.h"
#include "engine/runtime/LmModule.h"

inline constexpr std::uint32_t kResLoose = 0x11;
inline constexpr std::uint32_t kResPackEntry = 0x21;
inline constexpr std::uint32_t kResLooseBit = 0x10;
inline constexpr std::uint32_t kResPackBit = 0x20;

struct ResourceRecord {
  ResourceKey key;
  std::uint32_t typeHash = 0;
  std::uint32_t classHash = 0;
  std::FILE* file = nullptr;  // the pack file its bytes come from (shared by the pack's entries)
  std::uint32_t flags = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;  // 0 for a loose file until it is first read
  // The bytes once read: length + 1 bytes, the last one 0, allocated with new[]. A user may
  // delete[] them and set the field to null (or call FreeData); the next read brings them back.
  std::uint8_t* data = nullptr;

  std::string path;                 // a loose file: opened only when its bytes are read
  std::vector<std::uint8_t> memory;  // a memory block or memory-pack entry: kept to read again
  bool inMemory = false;             // the bytes come from `memory`

  void FreeData() {
    delete[] data;
    data = nullptr;
  }
};

class ResourceModule : public CLmModule {
 public:
  ResourceModule() = default;
  ~ResourceModule() override;

  int Init() override { return 1; }
  void Uninit() override;
  void Update() override {}
  int GetId() override { return kLmResourceModuleId; }
  const char* GetName() override { return "ResourceModule"; }
  int OnModuleMessage(int code, LmParam param1, LmParam param2) override;

  // Virtual operations added here, in slot order.
  // Registers a loose file under `title` (the file's own title when null) + its class extension;
  // the zero key when the file cannot be opened.
  virtual ResourceKey AddFile(std::string_view path, const char* title);
  // Registers a copy of `bytes` under the name of `fileName` (a file name with its extension).
  virtual ResourceKey AddData(std::string_view fileName, const void* bytes, std::uint32_t length);
  virtual int AddDirectory(std::string_view directory);
  virtual int LoadPack(std::string_view path);
  // `size` is the size of the pack image in bytes; nothing outside it is read.
  virtual int LoadPackFromMemory(const void* image, std::size_t size);
  virtual int Exists(ResourceKey key);
  virtual std::uint8_t* GetBytes(ResourceKey key);
  virtual ResourceRecord* GetData(ResourceKey key);
  virtual void FreeByName(std::string_view name);
  virtual void Free(ResourceKey key);

  std::size_t Count() const { return table_.size(); }
  std::size_t OpenFileCount() const { return openFiles_.size(); }

 private:
  void Store(ResourceRecord record, bool replace);
  const char* KeepFailureText(std::string text);
  // Logs a failed load and reports it to the error module; returns 0, the load's result.
  int ReportLoadFailure(const std::string& text);
  void CloseFiles();

  std::map<ResourceKey, ResourceRecord, ResourceKeyLess> table_;
  std::vector<std::FILE*> openFiles_;  // one per pack file
  std::deque<std::string> failureTexts_;  // texts of reports; they live as long as the module
};

// Largest loose file read into memory.
inline constexpr std::uint64_t kMaxResourceBytes = std::uint64_t(512) << 20;
