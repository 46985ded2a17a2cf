/*
 * Packs and unpacks the flat records and the bar-separated start line that pass between hall and
 * client, keeping no state between calls. A builder fills a zeroed buffer of the record's full
 * size at fixed offsets, so whatever it does not set travels as zero; the matching reader checks
 * the size first and then takes values from the same offsets. The start-up records are put
 * together from the smaller room and user records. Enciphering is a separate step around finished
 * bytes, so readers expect them already deciphered.
 */
#include "peers/hall/HallRecords.h"

#include <cstdlib>
#include <cstring>

#include "pexlib/PexAes.h"
#include "platform/core/Gbk.h"

namespace zhall {

// Lowest byte first: 21297 (0x5331) is stored as 31 53 00 00. A word that would not fit whole is
// dropped silently and the record keeps its size.
void PutU32(std::vector<std::uint8_t>& rec, std::size_t offset, std::uint32_t value) {
  if (offset + 4 > rec.size()) return;
  for (int i = 0; i < 4; ++i) rec[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU32(std::span<const std::uint8_t> rec, std::size_t offset) {
  // Out of range reads as 0, the same as a stored zero, so readers must check the record's size
  // beforehand.
  if (offset + 4 > rec.size()) return 0;
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(rec[offset + i]) << (8 * i);
  return v;
}

void PutText(std::vector<std::uint8_t>& rec, std::size_t offset, std::size_t fieldSize, std::string_view text) {
  // A field reaching past the record is skipped whole, not shortened; a field of size 0 has no
  // room even for the NUL.
  if (fieldSize == 0 || offset + fieldSize > rec.size()) return;
  plat::CopyGbkField(reinterpret_cast<char*>(rec.data() + offset), fieldSize, text);
}

std::optional<std::string> GetText(std::span<const std::uint8_t> rec, std::size_t offset, std::size_t fieldSize) {
  if (offset + fieldSize > rec.size()) return std::nullopt;
  const auto* begin = reinterpret_cast<const char*>(rec.data() + offset);
  // The search stops at the field's end, so an unterminated text cannot run into the next field. A
  // NUL in the first byte gives an empty string, not nullopt.
  const void* nul = std::memchr(begin, 0, fieldSize);
  if (!nul) return std::nullopt;
  return std::string(begin, static_cast<const char*>(nul));
}

// ---- Command line ------------------------------------------------------------------------------

namespace {

std::string Cut(std::string_view text, std::size_t maxBytes) {
  return std::string(text.substr(0, plat::GbkCutLength(text, maxBytes)));
}

// A field may hold no bar (it would split the field) and no quote (the client strips one pair).
std::string CleanField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The second byte of a GBK character can be 0x7C, the same as a bar, so pairs are copied
    // untested. A lead byte at the very end has no partner and goes through the single-byte path.
    if (plat::IsGbkLead(c) && i + 1 < text.size()) {
      out += text[i];
      out += text[++i];
      continue;
    }
    out += (c == '|' || c == '"' || c < 0x20) ? '_' : static_cast<char>(c);
  }
  return out;
}

int AtoI(const std::string& s) { return std::atoi(s.c_str()); }

}  // namespace

std::string FormatCommandLine(const CommandLine& c) {
  std::string out;
  // Wide enough for both int and the unsigned window handle, so a handle above 0x7FFFFFFF is not
  // printed as negative.
  auto num = [&](long long v) { out += std::to_string(v); out += '|'; };
  num(c.gameId);
  out += Cut(CleanField(c.host), 31);
  out += '|';
  num(c.hallValue2);
  num(c.hallWindow);
  num(c.hallValue4);
  num(c.userId);
  num(c.table);
  num(c.chair);
  num(c.watch);
  num(c.relaunch);
  out += Cut(CleanField(c.roomTitle), 127);
  out += '|';
  num(c.port);
  num(c.roomOptions);
  num(c.roomKind);
  // No bar after the last field: 14 bars make 15 fields.
  out += std::to_string(c.extraBits);
  return out;
}

std::optional<CommandLine> ParseCommandLine(std::string_view text) {
  // The length test keeps a lone quote from counting as both ends.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Empty fields count: "5||7" gives "5", "" and "7". Text without a bar is one field, and
  // whatever follows a fifteenth bar is dropped.
  while (parts.size() < 15) {
    std::size_t bar = text.find('|', start);
    if (bar == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      break;
    }
    parts.emplace_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  // Fields up to the watch flag are required; later ones keep their defaults when absent.
  if (parts.size() < 9) return std::nullopt;
  CommandLine c;
  c.gameId = AtoI(parts[0]);
  c.host = Cut(parts[1], 31);
  c.hallValue2 = AtoI(parts[2]);
  c.hallWindow = static_cast<std::uint32_t>(std::strtoul(parts[3].c_str(), nullptr, 10));
  c.hallValue4 = AtoI(parts[4]);
  c.userId = AtoI(parts[5]);
  c.table = AtoI(parts[6]);
  c.chair = AtoI(parts[7]);
  c.watch = AtoI(parts[8]);
  if (parts.size() > 9) c.relaunch = AtoI(parts[9]);
  if (parts.size() > 10) c.roomTitle = Cut(parts[10], 127);
  if (parts.size() > 11) c.port = AtoI(parts[11]);
  // Covers a missing, empty or non-numeric port as well as a written 0, so callers do not see port
  // 0.
  if (c.port == 0) c.port = kDefaultPort;
  if (parts.size() > 12) c.roomOptions = AtoI(parts[12]);
  if (parts.size() > 13) c.roomKind = AtoI(parts[13]);
  if (parts.size() > 14) c.extraBits = AtoI(parts[14]);
  return c;
}

// ---- Records the hall sends -----------------------------------------------------------------

std::vector<std::uint8_t> BuildUserRecord(const UserInfo& u, int table, int chair, bool watching) {
  std::vector<std::uint8_t> r(kUserRecordSize, 0);
  PutI32(r, 0, u.userId);
  PutI32(r, 4, u.flags);
  PutI32(r, 8, u.state);
  PutText(r, 20, 32, u.name);
  PutText(r, 52, 16, u.secondName);
  PutI32(r, 68, u.sex);
  PutI32(r, 76, u.portrait);
  PutI32(r, 80, u.silver);
  PutI32(r, 84, u.level);
  PutText(r, 88, 16, u.levelName);
  PutI32(r, 104, u.score);
  // Play time goes out twice, here in whole minutes and at 136 in seconds: 150 seconds gives 2 and
  // 150.
  PutI32(r, 108, u.playSeconds / 60);
  PutI32(r, 112, u.disconnects);
  PutI32(r, 120, u.won);
  PutI32(r, 124, u.lost);
  PutI32(r, 128, u.drawn);
  PutI32(r, 132, u.played);
  PutI32(r, 136, u.playSeconds);
  PutI32(r, 140, table);
  PutI32(r, 144, chair);
  PutI32(r, 148, watching ? 1 : 0);
  return r;
}

std::vector<std::uint8_t> BuildRoomRecord(const RoomInfo& room) {
  std::vector<std::uint8_t> r(kRoomRecordSize, 0);
  PutI32(r, 0, room.roomId);
  PutI32(r, 12, room.word12);
  PutI32(r, 16, room.options);
  PutText(r, 20, 64, room.area);
  PutText(r, 84, 64, room.advertHost);
  PutText(r, 148, 64, room.noticeHost);
  PutText(r, 212, 76, room.name);
  PutI32(r, 288, room.noticePeriod);
  PutI32(r, 292, room.kind);
  PutI32(r, 296, room.word296);
  PutI32(r, 304, room.word304);
  PutI32(r, 308, room.extraBits);
  // Tells that a level-name text follows. BuildRoomStartup appends it on the same test, so change
  // both together.
  PutI32(r, 320, room.levelNames.empty() ? 0 : 1);
  return r;
}

// The table block starts at 444 and the user record at 620, 940 bytes in all; level names add a
// fixed 360 bytes, making 1300.
std::vector<std::uint8_t> BuildRoomStartup(const RoomInfo& room, const UserInfo& user, int table, int chair,
                                           bool watching) {
  std::vector<std::uint8_t> out = BuildRoomRecord(room);
  std::vector<std::uint8_t> block(kTableBlockSize, 0);
  PutI32(block, 0, table);
  // Exactly one of the words at 8 and 12 is 1, agreeing with the watching word in the user record
  // below.
  PutI32(block, 8, watching ? 0 : 1);
  PutI32(block, 12, watching ? 1 : 0);
  out.insert(out.end(), block.begin(), block.end());
  std::vector<std::uint8_t> own = BuildUserRecord(user, table, chair, watching);
  out.insert(out.end(), own.begin(), own.end());
  if (!room.levelNames.empty()) {
    std::vector<std::uint8_t> names(kLevelNameTextSize, 0);
    PutText(names, 0, kLevelNameTextSize, room.levelNames);
    out.insert(out.end(), names.begin(), names.end());
  }
  return out;
}

std::vector<std::uint8_t> BuildMatchStartup(const RoomInfo& room, const UserInfo& user, int table) {
  std::vector<std::uint8_t> out(kMatchStartupSize, 0);
  RoomInfo r = room;
  if (r.noticePeriod <= 0) r.noticePeriod = 60;  // a zero period would make the client's timer spin
  std::vector<std::uint8_t> roomRec = BuildRoomRecord(r);
  std::copy(roomRec.begin(), roomRec.end(), out.begin());
  // The room record fills 444 of the block's 572 bytes and the rest stays zero. The table block
  // follows at 572, the user record at 748 and the match record at 1068.
  std::size_t at = kMatchRoomBlockSize;
  PutI32(out, at + 0, table);
  PutI32(out, at + 8, 1);
  at += kTableBlockSize;
  std::vector<std::uint8_t> own = BuildUserRecord(user, table, 0, false);
  std::copy(own.begin(), own.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  at += kUserRecordSize;
  PutText(out, at + 72, 128, room.matchName);
  PutText(out, at + 200, 256, room.matchText);
  return out;
}

std::vector<std::uint8_t> BuildSignAnswer(int userId, std::string_view sign, std::uint32_t requestId) {
  std::vector<std::uint8_t> r(kSignAnswerSize, 0);
  PutI32(r, 0, userId);
  PutText(r, 8, kSignTextSize, sign);
  PutU32(r, 268, requestId);
  return r;
}

// ---- Records from the client ------------------------------------------------------------------

std::optional<StatusRecord> ReadStatusRecord(std::span<const std::uint8_t> b, std::string& why) {
  if (b.size() != kStatusRecordSize) {
    why = "status record of " + std::to_string(b.size()) + " bytes";
    return std::nullopt;
  }
  StatusRecord s;
  s.code = GetI32(b, 0);
  s.userId = GetI32(b, 4);
  s.table = GetI32(b, 8);
  s.chair = GetI32(b, 12);
  s.requiredMajor = GetI32(b, 16);
  s.watch = GetI32(b, 20);
  s.wasPlaying = GetI32(b, 24);
  s.gameId = GetI32(b, 28);
  s.requiredMinor = GetI32(b, 32);
  return s;
}

std::optional<TextRecord> ReadTextRecord(std::span<const std::uint8_t> p, std::string& why) {
  // 544 bytes are already 34 whole cipher blocks; a further block is accepted but not read.
  if (p.size() != kTextRecordSize && p.size() != kTextRecordSize + 16) {
    why = "text record of " + std::to_string(p.size()) + " bytes";
    return std::nullopt;
  }
  TextRecord t;
  t.mainWindow = GetU32(p, 0);
  t.userId = GetI32(p, 4);
  t.gameId = GetI32(p, 8);
  t.hallValue2 = GetI32(p, 12);
  t.value = GetI32(p, 16);
  auto text = GetText(p, 20, 256);
  if (!text) {
    why = "text record whose text is not terminated";
    return std::nullopt;
  }
  t.text = *text;
  return t;
}

std::vector<std::uint8_t> BuildStatusRecord(const StatusRecord& s) {
  std::vector<std::uint8_t> r(kStatusRecordSize, 0);
  PutI32(r, 0, s.code);
  PutI32(r, 4, s.userId);
  PutI32(r, 8, s.table);
  PutI32(r, 12, s.chair);
  PutI32(r, 16, s.requiredMajor);
  PutI32(r, 20, s.watch);
  PutI32(r, 24, s.wasPlaying);
  PutI32(r, 28, s.gameId);
  PutI32(r, 32, s.requiredMinor);
  return r;
}

std::vector<std::uint8_t> BuildTextRecord(const TextRecord& t) {
  std::vector<std::uint8_t> r(kTextRecordSize, 0);
  PutU32(r, 0, t.mainWindow);
  PutI32(r, 4, t.userId);
  PutI32(r, 8, t.gameId);
  PutI32(r, 12, t.hallValue2);
  PutI32(r, 16, t.value);
  PutText(r, 20, 256, t.text);
  return r;
}

// ---- Cipher -------------------------------------------------------------------------------------

std::optional<HallKey> ParseHallKey(std::string_view hex) {
  // Checked first, so i / 2 below stays within the key's 16 bytes.
  if (hex.size() != 32) return std::nullopt;
  HallKey key{};
  for (std::size_t i = 0; i < 32; ++i) {
    char c = hex[i];
    int v = (c >= '0' && c <= '9') ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (v < 0) return std::nullopt;
    // The first digit of a pair is pushed into the high half by the second: "a7" gives 0x0a, then
    // 0xa7. This relies on the key starting zeroed.
    key[i / 2] = static_cast<std::uint8_t>((key[i / 2] << 4) | v);
  }
  return key;
}

std::vector<std::uint8_t> EncryptHallData(const HallKey& key, std::span<const std::uint8_t> plain) {
  CPexAes aes;
  aes.SetKey(key.data(), 128);
  // Rounds up to whole blocks: 188 bytes become 192, 272 stay 272, and an empty record gives an
  // empty result.
  std::vector<std::uint8_t> out((plain.size() + 15) / 16 * 16, 0);
  std::copy(plain.begin(), plain.end(), out.begin());
  for (std::size_t at = 0; at < out.size(); at += 16) aes.EncryptBlock(&out[at], &out[at]);
  return out;
}

std::optional<std::vector<std::uint8_t>> DecryptHallData(const HallKey& key, std::span<const std::uint8_t> cipher) {
  if (cipher.empty() || cipher.size() % 16 != 0) return std::nullopt;
  CPexAes aes;
  aes.SetKey(key.data(), 128);
  std::vector<std::uint8_t> out(cipher.begin(), cipher.end());
  // Padding is not removed, since zeros cannot be told from data: a 188-byte record comes back as
  // 192, and the caller must know its real length.
  for (std::size_t at = 0; at < out.size(); at += 16) aes.DecryptBlock(&out[at], &out[at]);
  return out;
}

}  // namespace zhall
