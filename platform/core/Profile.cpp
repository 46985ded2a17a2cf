// INI files are small: each call reads the whole file, and each write rewrites it through a rename,
// keeping every line it does not touch (comments, unknown sections) as it was.
#include "platform/core/Profile.h"

#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/core/Path.h"

namespace plat {

namespace {

std::mutex& WriteLock() {
  static std::mutex lock;
  return lock;
}

std::string_view Trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Only ASCII letters fold: the second byte of a GBK character is compared as it is, since
// "\x81\x61" and "\x81\x41" are two different characters.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 0x81 && x <= 0xFE && i + 1 < a.size()) {
      if (x != y || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// ']' can be the trail byte of a GBK character, so the search steps over characters.
std::size_t FindAscii(std::string_view s, char c) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == c) return i;
    if (static_cast<unsigned char>(s[i]) >= 0x81 && static_cast<unsigned char>(s[i]) <= 0xFE) ++i;
  }
  return std::string_view::npos;
}

struct Line {
  enum Kind { kOther, kSection, kEntry } kind = kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // entry value, trimmed
};

Line Parse(std::string_view raw) {
  Line line;
  std::string_view s = Trim(raw);
  if (s.empty() || s.front() == ';') return line;
  if (s.front() == '[') {
    std::size_t close = FindAscii(s, ']');
    if (close == std::string_view::npos) return line;  // malformed: skipped
    line.kind = Line::kSection;
    line.name = Trim(s.substr(1, close - 1));
    return line;
  }
  std::size_t eq = s.find('=');
  if (eq == std::string_view::npos) return line;
  line.name = Trim(s.substr(0, eq));
  if (line.name.empty()) return line;
  line.kind = Line::kEntry;
  line.value = Trim(s.substr(eq + 1));
  return line;
}

struct Document {
  std::string text;
  std::vector<std::string_view> lines;
  bool crlf = false;
  bool bom = false;  // the file starts with a UTF-8 byte-order mark, kept on writing
};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

Document Load(std::string_view file) {
  Document doc;
  doc.text = ReadWholeFile(file, std::size_t(16) << 20).value_or(std::string());
  std::string_view rest = doc.text;
  // An editor's byte-order mark is no part of the first line (it would hide its section).
  doc.bom = rest.substr(0, kUtf8Bom.size()) == kUtf8Bom;
  if (doc.bom) rest.remove_prefix(kUtf8Bom.size());
  doc.crlf = rest.find("\r\n") != std::string_view::npos;
  // A line ends at CR LF, at LF, and at a CR alone.
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of("\r\n");
    doc.lines.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    const std::size_t next = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n' ? end + 2 : end + 1;
    rest.remove_prefix(next);
  }
  return doc;
}

// Lines [begin, end) of the first section named `section`; begin is the header. nullopt if absent.
std::optional<std::pair<std::size_t, std::size_t>> FindSection(const Document& doc, std::string_view section) {
  std::string_view wanted = Trim(section);
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    Line l = Parse(doc.lines[i]);
    if (l.kind != Line::kSection || !SameName(l.name, wanted)) continue;
    std::size_t end = i + 1;
    while (end < doc.lines.size() && Parse(doc.lines[end]).kind != Line::kSection) ++end;
    return std::make_pair(i, end);
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const Document& doc, std::pair<std::size_t, std::size_t> range, std::string_view key) {
  std::string_view wanted = Trim(key);
  for (std::size_t i = range.first + 1; i < range.second; ++i) {
    Line l = Parse(doc.lines[i]);
    if (l.kind == Line::kEntry && SameName(l.name, wanted)) return i;
  }
  return std::nullopt;
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
    return v.substr(1, v.size() - 2);
  return v;
}

std::optional<std::string> Lookup(std::string_view file, std::string_view section, std::string_view key) {
  Document doc = Load(file);
  auto range = FindSection(doc, section);
  if (!range) return std::nullopt;
  auto at = FindKey(doc, *range, key);
  if (!at) return std::nullopt;
  return std::string(Unquote(Parse(doc.lines[*at]).value));
}

bool Save(std::string_view file, const std::vector<std::string>& lines, const Document& doc) {
  std::string out(doc.bom ? kUtf8Bom : std::string_view());
  for (const std::string& l : lines) {
    out += l;
    out += doc.crlf ? "\r\n" : "\n";
  }
  return WriteWholeFile(file, out);
}

}  // namespace

std::string GetProfileString(std::string_view file, std::string_view section, std::string_view key,
                             std::string_view defaultValue) {
  auto v = Lookup(file, section, key);
  if (v) return *v;
  // The default loses its trailing blanks, as a value read from the file does.
  while (!defaultValue.empty() && (defaultValue.back() == ' ' || defaultValue.back() == '\t'))
    defaultValue.remove_suffix(1);
  return std::string(defaultValue);
}

int GetProfileInt(std::string_view file, std::string_view section, std::string_view key, int defaultValue) {
  auto v = Lookup(file, section, key);
  if (!v) return defaultValue;
  std::string_view s = Trim(*v);  // a quoted value may hold blanks before its number
  if (s.empty()) return defaultValue;  // "k=" reads as no number given, as the profile API has it
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Digits beyond 32 bits wrap modulo 2^32, as the platform's profile reading does.
  std::uint32_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    n = n * 10u + static_cast<std::uint32_t>(c - '0');
  }
  if (negative) n = 0u - n;
  return static_cast<int>(n);
}

bool WriteProfileString(std::string_view file, std::string_view section, const char* key, const char* value) {
  std::lock_guard<std::mutex> guard(WriteLock());
  Document doc = Load(file);
  std::vector<std::string> lines(doc.lines.begin(), doc.lines.end());
  auto range = FindSection(doc, section);
  std::string sectionName(Trim(section));
  if (key == nullptr) {
    if (!range) return true;
    lines.erase(lines.begin() + static_cast<long>(range->first), lines.begin() + static_cast<long>(range->second));
    return Save(file, lines, doc);
  }
  std::string keyName(Trim(key));
  if (keyName.empty()) return false;
  if (!range) {
    if (value == nullptr) return true;
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + sectionName + "]");
    lines.push_back(keyName + "=" + value);
    return Save(file, lines, doc);
  }
  auto at = FindKey(doc, *range, keyName);
  if (value == nullptr) {
    if (!at) return true;
    lines.erase(lines.begin() + static_cast<long>(*at));
  } else if (at) {
    lines[*at] = keyName + "=" + value;
  } else {
    // After the section's last non-blank line, so a blank line before the next section stays.
    std::size_t insert = range->second;
    while (insert > range->first + 1 && Trim(lines[insert - 1]).empty()) --insert;
    lines.insert(lines.begin() + static_cast<long>(insert), keyName + "=" + value);
  }
  return Save(file, lines, doc);
}

std::vector<std::string> GetProfileSectionNames(std::string_view file) {
  Document doc = Load(file);
  std::vector<std::string> names;
  for (std::string_view raw : doc.lines) {
    Line l = Parse(raw);
    if (l.kind == Line::kSection) names.emplace_back(l.name);
  }
  return names;
}

std::vector<std::string> GetProfileKeys(std::string_view file, std::string_view section) {
  Document doc = Load(file);
  std::vector<std::string> keys;
  auto range = FindSection(doc, section);
  if (!range) return keys;
  for (std::size_t i = range->first + 1; i < range->second; ++i) {
    Line l = Parse(doc.lines[i]);
    if (l.kind == Line::kEntry) keys.emplace_back(l.name);
  }
  return keys;
}

}  // namespace plat
