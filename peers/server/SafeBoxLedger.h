// The safe boxes of the server's users: an INI file beside the server's settings, one section per
// user ("[User<id>]" with Balance, Silver and, for a protected account, Pin). The whole file is
// rewritten through a temporary file after every change, so a crash leaves the old or the new one.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace zsrv {

struct SafeBoxAccount {
  std::int32_t balance = 0;  // silver in the box
  std::int32_t silver = 0;   // silver carried to the tables
  std::int32_t pin = 0;      // protection number, 0: the account has none
};

class CSafeBoxLedger {
 public:
  CSafeBoxLedger() = default;
  // Reads the file (a missing one is an empty ledger); new users start with these amounts.
  void Load(const std::string& path, std::int32_t newBalance, std::int32_t newSilver);
  const std::string& Path() const { return path_; }

  // The user's account, made with the starting amounts on first use (not yet written).
  SafeBoxAccount& Get(std::int32_t userId);
  bool Has(std::int32_t userId) const { return accounts_.count(userId) != 0; }
  // Writes the whole ledger; false when the file could not be replaced (the old one stays).
  bool Save() const;

  // The section name of a user, and the user of a section name (false for any other name).
  static std::string Section(std::int32_t userId);
  static bool ParseSection(const std::string& name, std::int32_t& userId);

 private:
  std::string path_;
  std::int32_t newBalance_ = 0;
  std::int32_t newSilver_ = 0;
  std::map<std::int32_t, SafeBoxAccount> accounts_;
};

}  // namespace zsrv
