/*
 * Turns file names into what resources are registered by: a name ending in a class extension, plus
 * type and class hashes. Names go through one table by text, class hashes through another by way
 * of a map built once. An extension without a row stands for itself.
 */
#include "engine/runtime/ResourceNames.h"

#include <map>
#include <utility>

#include "engine/runtime/LmUtil.h"

namespace {

struct ClassRow {
  const char* cls;
  std::initializer_list<const char*> exts;
};

// Naming: which file extensions a class extension stands for.
const ClassRow kNaming[] = {
    {".imge", {".pps", ".bmp", ".png", ".gif", ".jpg", ".jpeg", ".ico", ".tga", ".tif", ".mng", ".pcx",
               ".wbmp", ".wmf"}},
    {".sound", {".mp3", ".wav", ".mid", ".midi", ".ogg", ".sound"}},
    {".text", {".txt", ".doc"}},
    {".ini", {".ini", ".kdi"}},
    {".vedio", {".avi", ".rm", ".rmvb", ".mpeg"}},
    {".script", {".kds", ".lua"}},
    {".flash", {".swf", ".flv"}},
    {".http", {".htm", ".html", ".asp", ".aspx", ".jsp", ".php", ".cgi"}},
};

// The class table the decoders go by; narrower than the naming table on purpose (a .txt record
// is named ".text" but keeps ".txt" as its class).
const ClassRow kClasses[] = {
    {".imge", {".pps", ".png", ".jpg", ".jpeg", ".gif", ".bmp", ".mng", ".ico", ".tga", ".tif", ".pcx",
               ".wbmp", ".wmf"}},
    {".sound", {".mp3", ".wav", ".ogg", ".mid", ".midi"}},
    {".script", {".lua", ".kds"}},
    {".flash", {".swf", ".flv"}},
    {".vedio", {".avi", ".rm", ".rmvb", ".mpeg"}},
    {".http", {".htm", ".asp", ".html", ".aspx", ".jsp", ".php", ".cgi"}},
};

// Built on the first call; emplace keeps the earlier row if two extensions hash alike.
const std::map<std::uint32_t, std::uint32_t>& ClassTable() {
  static const std::map<std::uint32_t, std::uint32_t> table = [] {
    std::map<std::uint32_t, std::uint32_t> t;
    for (const ClassRow& row : kClasses)
      for (const char* ext : row.exts) t.emplace(TypeHash(ext), TypeHash(row.cls));
    return t;
  }();
  return table;
}

}  // namespace

// Matching is exact, so the extension must be lower case with its dot: ".jpeg" gives ".imge".
std::string ResourceClassExtension(std::string_view lowerExt) {
  for (const ClassRow& row : kNaming)
    for (const char* ext : row.exts)
      if (lowerExt == ext) return row.cls;
  return std::string(lowerExt);
}

// Works from the hash alone because pack entries bring no file name.
std::uint32_t ResourceClassHash(std::uint32_t typeHash) {
  const auto& table = ClassTable();
  auto it = table.find(typeHash);
  return it == table.end() ? typeHash : it->second;
}

// The extension comes from the path even when a title is given: "logo" with a .png path gives
// "logo.imge". hit.wav and hit.ogg both become "hit.sound", so they share one key.
std::string ResourceNameOf(std::string_view path, const char* title) {
  std::string name = title ? std::string(title) : GetFileTitle(path);
  return name + ResourceClassExtension(GetLowerExt(path));
}

std::uint32_t ResourceTypeHashOf(std::string_view path) { return TypeHash(GetLowerExt(path)); }
