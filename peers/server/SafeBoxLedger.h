// The user table the server and the hall share: an INI file beside the server's settings, one
// section per user ("[User<id>]"). The hall makes a user's section with his name and starting
// values; the server keeps there what the games and the safe box did to him: Balance (silver in
// the box), Silver (carried to the tables), Score and the game counters, and, for a protected
// account, Pin. Every write holds a lock beside the file, reads the file again and changes only
// its own users' keys, and replaces the file through a temporary one that is synced first, so a
// stop or a crash leaves the old or the new table, never half of one.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zsrv {

struct SafeBoxAccount {
  std::int32_t balance = 0;  // silver in the box
  std::int32_t silver = 0;   // silver carried to the tables
  std::int32_t pin = 0;      // protection number, 0: the account has none
  std::string name;          // GBK; empty: the table has none for him
  std::int32_t score = 0;
  std::int32_t won = 0, lost = 0, drawn = 0, played = 0;
  std::int32_t portrait = 0;  // the character the user is shown as
};

// A new user's section as the hall makes it.
struct NewUser {
  std::int32_t userId = 0;
  std::string name;  // GBK
  std::int32_t silver = 0;
  std::int32_t score = 0;
};

class CSafeBoxLedger {
 public:
  CSafeBoxLedger() = default;
  // Reads the file (a missing one is an empty table); new users start with these amounts.
  void Load(const std::string& path, std::int32_t newBalance, std::int32_t newSilver);
  const std::string& Path() const { return path_; }

  // The user's account: as this table holds it, else as the file holds it now (the hall may have
  // made it since), else made with the starting amounts (not yet written).
  SafeBoxAccount& Get(std::int32_t userId);
  bool Has(std::int32_t userId) const { return accounts_.count(userId) != 0; }
  // Writes the accounts this table holds into the file; false when the file could not be
  // replaced (the old one stays).
  bool Save();

  // The hall's side: the user's account as the file holds it (false: none there), and his
  // section made when the file has none (false only when it could not be written).
  static bool ReadUser(const std::string& path, std::int32_t userId, SafeBoxAccount& out);
  static bool AddUser(const std::string& path, const NewUser& user);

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
