#include "peers/server/SafeBoxLedger.h"

#include <cstdint>


#include "pexlib/PexLog.h"
#include "platform/core/Path.h"
#include "platform/core/Profile.h"

namespace zsrv {

namespace {

// A whole non-negative decimal number that fits 31 bits; anything else is refused.
bool ParseAmount(const std::string& text, std::int32_t& out) {
  if (text.empty() || text.size() > 10) return false;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > INT32_MAX) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace

std::string CSafeBoxLedger::Section(std::int32_t userId) { return "User" + std::to_string(userId); }

bool CSafeBoxLedger::ParseSection(const std::string& name, std::int32_t& userId) {
  if (name.size() < 5 || name.compare(0, 4, "User") != 0) return false;
  std::int32_t id = 0;
  if (!ParseAmount(name.substr(4), id) || id <= 0) return false;
  userId = id;
  return true;
}

void CSafeBoxLedger::Load(const std::string& path, std::int32_t newBalance, std::int32_t newSilver) {
  path_ = path;
  newBalance_ = newBalance;
  newSilver_ = newSilver;
  accounts_.clear();
  for (const std::string& section : plat::GetProfileSectionNames(path)) {
    std::int32_t userId = 0;
    if (!ParseSection(section, userId)) continue;
    SafeBoxAccount a;
    const auto read = [&](const char* key, std::int32_t& into) {
      const std::string text = plat::GetProfileString(path, section, key, "0");
      if (!ParseAmount(text, into)) {
        PexLog("server: ledger entry [%s] %s is not a whole amount; taken as 0", section.c_str(), key);
        into = 0;
      }
    };
    read("Balance", a.balance);
    read("Silver", a.silver);
    read("Pin", a.pin);
    if (a.pin > 99999999) {
      PexLog("server: ledger entry [%s] has a protection number of more than 8 digits; ignored", section.c_str());
      a.pin = 0;
    }
    accounts_.emplace(userId, a);
  }
}

SafeBoxAccount& CSafeBoxLedger::Get(std::int32_t userId) {
  auto it = accounts_.find(userId);
  if (it != accounts_.end()) return it->second;
  SafeBoxAccount a;
  a.balance = newBalance_;
  a.silver = newSilver_;
  return accounts_.emplace(userId, a).first->second;
}

bool CSafeBoxLedger::Save() const {
  if (path_.empty()) return false;
  std::string text = "; The users' safe boxes, written by zelk-server.\r\n";
  for (const auto& [userId, a] : accounts_) {
    text += "[" + Section(userId) + "]\r\n";
    text += "Balance=" + std::to_string(a.balance) + "\r\n";
    text += "Silver=" + std::to_string(a.silver) + "\r\n";
    if (a.pin > 0) text += "Pin=" + std::to_string(a.pin) + "\r\n";
  }
  if (plat::WriteWholeFile(path_, text)) return true;
  PexLog("server: the ledger %s could not be written", path_.c_str());
  return false;
}

}  // namespace zsrv
