/*
 * Keeps user accounts in a map and merges them into an INI file that other processes may change
 * too. Load fills the map, Get adds accounts to it on demand, and Save writes them back; ReadUser
 * and AddUser work on the file alone, without the map. Both writers take the lock first and read
 * the file after it, so that changes made by the previous holder are kept. Readers take no lock:
 * the file is replaced by a rename, so they meet either the old text or the new.
 */
#include "peers/server/SafeBoxLedger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <utility>

#include "pexlib/PexLog.h"
#include "platform/core/Gbk.h"
#include "platform/core/Path.h"

namespace zsrv {

namespace {

constexpr std::size_t kMaxTableBytes = std::size_t(16) << 20;
constexpr std::size_t kMaxNameBytes = 31;  // what a seat's name field holds

// A whole decimal number that fits 31 bits (negative only when allowed); anything else is refused.
bool ParseNumber(const std::string& text, bool negative, std::int32_t& out) {
  std::size_t at = 0;
  const bool minus = negative && !text.empty() && text[0] == '-';
  if (minus) at = 1;
  // The limit of 10 digits keeps the 64-bit sum from overflowing before the range check below. A
  // lone "-" is refused here, since nothing follows the sign.
  if (text.size() <= at || text.size() - at > 10) return false;
  std::int64_t v = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  // The size is checked before the sign is applied, so the lowest value accepted is -2147483647.
  // On failure the output keeps its earlier value.
  if (v > INT32_MAX) return false;
  out = static_cast<std::int32_t>(minus ? -v : v);
  return true;
}

bool ParseAmount(const std::string& text, std::int32_t& out) { return ParseNumber(text, false, out); }

// Taking off the "\r" matters because lines are split at "\n" while the table is written with
// "\r\n".
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Keys are kept in a list rather than a map so that a rewrite leaves them in file order. The
// pointer from Find is good only until the keys are next changed.
struct IniSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;

  const std::string* Find(const std::string& key) const {
    for (const auto& [k, v] : keys)
      if (k == key) return &v;
    return nullptr;
  }
  // Replaces a value in place and appends only a new key, so a name occurs once: of two equal keys
  // in the file, the later value wins at the earlier position.
  void Set(const std::string& key, const std::string& value) {
    for (auto& [k, v] : keys)
      if (k == key) {
        v = value;
        return;
      }
    keys.emplace_back(key, value);
  }
  void Erase(const std::string& key) {
    std::erase_if(keys, [&](const auto& kv) { return kv.first == key; });
  }
};

// The file's sections in their order; comments are not kept.
std::vector<IniSection> ReadSections(const std::string& path) {
  std::vector<IniSection> sections;
  const std::optional<std::string> text = plat::ReadWholeFile(path, kMaxTableBytes);
  // A file that gives no text yields an empty list, the same as a table without sections.
  if (!text) return sections;
  std::size_t from = 0;
  while (from < text->size()) {
    std::size_t end = text->find('\n', from);
    if (end == std::string::npos) end = text->size();
    const std::string line = Trim(text->substr(from, end - from));
    // For a last line without "\n", end is the text size, so this steps past it and ends the loop.
    from = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      sections.push_back({Trim(line.substr(1, line.size() - 2)), {}});
      continue;
    }
    const auto eq = line.find('=');
    // Keys before the first section header have no owner and are dropped, as are lines without
    // "=".
    if (eq == std::string::npos || sections.empty()) continue;
    // Only the first "=" splits the line, so "Name = a=b" gives the key "Name" and the value
    // "a=b".
    sections.back().Set(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }
  return sections;
}

// The pointer goes into the vector, so adding a section makes it stale; callers take a new one
// from back() after a push.
IniSection* FindSection(std::vector<IniSection>& sections, const std::string& name) {
  for (IniSection& s : sections)
    if (s.name == name) return &s;
  return nullptr;
}

// Holds the lock file beside the table while a write reads and replaces it.
class TableLock {
 public:
  // Locks a separate file because the table itself is replaced by a rename: a lock on the old
  // table file would not keep out a process that opens the new one. The call waits until the lock
  // is free, and a signal merely restarts the wait. Callers must check held(), since a failed open
  // or lock leaves no descriptor.
  explicit TableLock(const std::string& path) {
    fd_ = open(plat::NativePath(path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      close(fd_);
      fd_ = -1;
      return;
    }
  }
  ~TableLock() {
    if (fd_ >= 0) close(fd_);  // closing lets the lock go
  }
  // A copy would close the same descriptor twice and could drop the lock early.
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// One write may take only part of the data, so the loop goes on from what was accepted: if 4096 of
// 10000 bytes went out, the next call offers the other 5904. A result of 0 counts as failure, or
// the loop might never end.
bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The new text goes to a temporary file that is on disk before it takes the table's name; the
// folder is synced after, so the rename itself survives a crash.
bool ReplaceDurably(const std::string& path, const std::string& text) {
  const std::string native = plat::NativePath(path);
  // The temporary file lies beside the table because a rename replaces a file in one step only
  // within one file system. The process number keeps two processes from sharing a temporary name.
  const std::string temp = native + ".tmp" + std::to_string(getpid());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text) && fsync(fd) == 0;
  // close stands first in the condition so that the descriptor is released even after a failed
  // write; its own error also counts, as it may report a late write failure.
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), native.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  std::string folder = plat::NativePath(plat::FolderOf(path));
  if (folder.empty()) folder = ".";
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The table already has its new content here, so a folder that cannot be opened or synced does
  // not turn the result into a failure.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

// Builds the whole text anew. The leading comment is written each time because reading drops
// comments, and the other sections come from the list that the caller has just read.
bool WriteSections(const std::string& path, const std::vector<IniSection>& sections) {
  std::string text = "; The users: names and values, shared by zelk-hall and zelk-server.\r\n";
  for (const IniSection& s : sections) {
    text += "[" + s.name + "]\r\n";
    for (const auto& [k, v] : s.keys) text += k + "=" + v + "\r\n";
  }
  return ReplaceDurably(path, text);
}

// An account from its section; a key the section lacks takes the starting amount.
SafeBoxAccount AccountOf(const IniSection& s, std::int32_t newBalance, std::int32_t newSilver) {
  SafeBoxAccount a;
  // A missing key and a bad one differ: the first takes the starting amount silently, the second
  // is logged and becomes 0, so a damaged entry never grants the starting amount.
  const auto read = [&](const char* key, std::int32_t& into, std::int32_t missing, bool negative) {
    const std::string* text = s.Find(key);
    if (text == nullptr) {
      into = missing;
    } else if (!ParseNumber(*text, negative, into)) {
      PexLog("server: user table entry [%s] %s is not a whole number; taken as 0", s.name.c_str(), key);
      into = 0;
    }
  };
  read("Balance", a.balance, newBalance, false);
  read("Silver", a.silver, newSilver, false);
  read("Pin", a.pin, 0, false);
  // Score is the only number that may be negative; a "-5" under any other key here is taken as 0.
  read("Score", a.score, 0, true);
  read("Won", a.won, 0, false);
  read("Lost", a.lost, 0, false);
  read("Drawn", a.drawn, 0, false);
  read("Played", a.played, 0, false);
  read("Portrait", a.portrait, 0, false);
  if (a.pin > 99999999) {
    PexLog("server: user table entry [%s] has a protection number of more than 8 digits; ignored", s.name.c_str());
    a.pin = 0;
  }
  if (const std::string* name = s.Find("Name")) {
    // Kept in UTF-8 in the file; a seat holds GBK, and a name that would not fit is cut whole.
    std::string gbk = plat::Utf8ToGbk(*name);
    // The extra byte is for the terminator, leaving 31 bytes for the name.
    char field[kMaxNameBytes + 1] = {};
    plat::CopyGbkField(field, sizeof field, gbk);
    a.name = field;
  }
  return a;
}

// Leaves the output untouched when the user has no section. Get relies on this: it fills in the
// starting amounts first and keeps them if nothing is read.
bool ReadAccount(const std::string& path, std::int32_t userId, std::int32_t newBalance, std::int32_t newSilver,
                 SafeBoxAccount& out) {
  std::vector<IniSection> sections = ReadSections(path);
  const IniSection* s = FindSection(sections, CSafeBoxLedger::Section(userId));
  if (s == nullptr) return false;
  out = AccountOf(*s, newBalance, newSilver);
  return true;
}

}  // namespace

std::string CSafeBoxLedger::Section(std::int32_t userId) { return "User" + std::to_string(userId); }

// The reverse of Section: "User12" gives 12. The least length of 5 asks for at least one digit,
// and "User0", "User-3" and "Users" are all refused.
bool CSafeBoxLedger::ParseSection(const std::string& name, std::int32_t& userId) {
  if (name.size() < 5 || name.compare(0, 4, "User") != 0) return false;
  std::int32_t id = 0;
  if (!ParseAmount(name.substr(4), id) || id <= 0) return false;
  userId = id;
  return true;
}

// Drops whatever the map held, including unsaved changes and the accounts behind references from
// Get. The starting amounts are kept for users whom Get meets later.
void CSafeBoxLedger::Load(const std::string& path, std::int32_t newBalance, std::int32_t newSilver) {
  path_ = path;
  newBalance_ = newBalance;
  newSilver_ = newSilver;
  accounts_.clear();
  for (const IniSection& section : ReadSections(path)) {
    std::int32_t userId = 0;
    // Sections of other names are not held here, but they survive a Save, which reads them from
    // the file again.
    if (!ParseSection(section.name, userId)) continue;
    accounts_.insert_or_assign(userId, AccountOf(section, newBalance, newSilver));
  }
}

SafeBoxAccount& CSafeBoxLedger::Get(std::int32_t userId) {
  auto it = accounts_.find(userId);
  if (it != accounts_.end()) {
    // The hall may have named him since.
    if (it->second.name.empty() && !path_.empty()) {
      SafeBoxAccount now;
      // Only the name is taken from the file, because the amounts in memory may be newer than the
      // last save. While an account has no name, each Get reads the file again.
      if (ReadUser(path_, userId, now)) it->second.name = now.name;
    }
    return it->second;
  }
  SafeBoxAccount a;
  a.balance = newBalance_;
  a.silver = newSilver_;
  if (!path_.empty()) ReadAccount(path_, userId, newBalance_, newSilver_, a);
  // The map never moves its entries, so the returned reference stays good while other users are
  // added, until the next Load.
  return accounts_.emplace(userId, a).first->second;
}

// Merges every held account into the current file, not just changed ones, so the amounts in memory
// overwrite those in the file. Keys that it does not name and users that it does not hold are
// carried over.
bool CSafeBoxLedger::Save() {
  if (path_.empty()) return false;
  TableLock lock(path_);
  if (!lock.held()) {
    PexLog("server: the user table %s could not be locked", path_.c_str());
    return false;
  }
  // This must follow the lock; a list read earlier could miss a section that AddUser has just
  // written, and the rewrite would remove it.
  std::vector<IniSection> sections = ReadSections(path_);
  for (const auto& [userId, a] : accounts_) {
    IniSection* s = FindSection(sections, Section(userId));
    if (s == nullptr) {
      sections.push_back({Section(userId), {}});
      s = &sections.back();
    }
    s->Set("Balance", std::to_string(a.balance));
    s->Set("Silver", std::to_string(a.silver));
    s->Set("Score", std::to_string(a.score));
    s->Set("Won", std::to_string(a.won));
    s->Set("Lost", std::to_string(a.lost));
    s->Set("Drawn", std::to_string(a.drawn));
    s->Set("Played", std::to_string(a.played));
    // A name the hall gave stays; the server names only the users it makes (its robots).
    if (!a.name.empty() && s->Find("Name") == nullptr) s->Set("Name", plat::GbkToUtf8(a.name));
    // A portrait of 0 leaves the file's entry alone, whereas a pin of 0 removes its key, so that
    // taking off the protection reaches the file.
    if (a.portrait > 0) s->Set("Portrait", std::to_string(a.portrait));
    if (a.pin > 0) s->Set("Pin", std::to_string(a.pin));
    else s->Erase("Pin");
  }
  if (WriteSections(path_, sections)) return true;
  PexLog("server: the user table %s could not be written", path_.c_str());
  return false;
}

// With starting amounts of 0, a Balance or Silver key missing from the section reads as 0 here,
// not as the amounts given to Load.
bool CSafeBoxLedger::ReadUser(const std::string& path, std::int32_t userId, SafeBoxAccount& out) {
  return ReadAccount(path, userId, 0, 0, out);
}

bool CSafeBoxLedger::AddUser(const std::string& path, const NewUser& user) {
  // ParseSection accepts only ids above 0, so a section for any other id would never be loaded.
  if (user.userId <= 0) return false;
  TableLock lock(path);
  if (!lock.held()) return false;
  std::vector<IniSection> sections = ReadSections(path);
  IniSection* s = FindSection(sections, Section(user.userId));
  if (s == nullptr) {
    sections.push_back({Section(user.userId), {}});
    s = &sections.back();
  }
  // What the section has stays: only what it lacks is filled in.
  bool changed = false;
  // Records whether anything was added, so that a section which already has all three keys is not
  // written again.
  const auto fill = [&](const char* key, const std::string& value) {
    if (s->Find(key) != nullptr) return;
    s->Set(key, value);
    changed = true;
  };
  fill("Name", plat::GbkToUtf8(user.name));
  // Silver is read back without a sign, so a negative amount is stored as 0; the score may keep
  // its sign.
  fill("Silver", std::to_string(std::max<std::int32_t>(0, user.silver)));
  fill("Score", std::to_string(user.score));
  return !changed || WriteSections(path, sections);
}

}  // namespace zsrv
