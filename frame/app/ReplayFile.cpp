// Replay file layouts, writing and checked reading.
#include "frame/app/ReplayFile.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/runtime/LmUtil.h"
#include "frame/app/GameApp.h"

namespace {

// The two layouts hold the same fields at different places. The name ends at byte 16 in both: 6 +
// 10 for the table, 5 + 11 for the match.
constexpr ReplayHeaderOffsets kTable{kReplayHeaderSize, 6, 10, 20, 52, 56, 60, 64, 68, 72, 76};
constexpr ReplayHeaderOffsets kMatch{kMatchReplayHeaderSize, 5, 11, 16, 48, 52, 56, 60, 64, 68, 136};
// The match name fills bytes 72 to 135, and the four start and end words from 136 end where the
// word at 152 begins.
constexpr std::size_t kMatchNameAt = 72, kMatchNameSize = 64, kMatchWord1At = 152;
constexpr std::size_t kTableGameIdAt = 16;
// deflate never shrinks data by more than about 1032 to 1: a larger claim is not a real body.
constexpr std::size_t kMaxInflateRatio = 1032;

// Writes the whole field or nothing: a field that does not fit in the buffer is skipped, not
// shortened.
void PutText(std::vector<std::uint8_t>& b, std::size_t at, std::size_t size, std::string_view text) {
  if (at + size > b.size()) return;
  SetRecordText(b.data() + at, size, text);
}

// Stops at the first zero or at the field's end, so a name that fills its field without a closing
// zero is still read correctly.
std::string GetText(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t size) {
  if (at >= b.size()) return {};
  size = std::min(size, b.size() - at);
  const char* p = reinterpret_cast<const char*>(b.data() + at);
  return std::string(p, strnlen(p, size));
}

}  // namespace

// Packs date and time as decimal digits: 5 March 2024, 09:07:02 becomes 20240305 and 90702. Stamps
// therefore order like the moments they stand for, date first.
ReplayStamp MakeReplayStamp(int year, int month, int day, int hour, int minute, int second) {
  return {year * 10000 + month * 100 + day, hour * 10000 + minute * 100 + second};
}

ReplayStamp ReplayStampNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // tm counts years from 1900 and months from 0, hence the two corrections.
  return MakeReplayStamp(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

const ReplayHeaderOffsets& OffsetsOf(ReplayLayout layout) { return layout == ReplayLayout::Match ? kMatch : kTable; }

void CReplayImage::SetField(std::size_t offset, std::int32_t value) {
  // A write that would pass the end is dropped, so the image must already have its header when
  // fields are set.
  if (offset + 4 <= bytes_.size()) WriteInt(bytes_.data() + offset, value);
}

void CReplayImage::BeginTable(std::string_view gameName, int gameId, int major, int minor, int userId, int chair,
                              ReplayStamp start) {
  layout_ = ReplayLayout::Table;
  bytes_.assign(kReplayHeaderSize, 0);
  // Six bytes take in the closing zero, and the name follows at 6. The match layout copies five,
  // because its name starts right at 5.
  std::memcpy(bytes_.data(), "OvRep", 6);
  PutText(bytes_, kTable.nameAt, kTable.nameSize, gameName);
  SetField(kTableGameIdAt, gameId);
  SetField(kTable.versionAt, major);
  SetField(kTable.versionAt + 4, minor);
  // -1 means no special record; ParseReplayBody looks for one only at an offset of 0 or more.
  SetField(kTable.special, -1);
  SetField(kTable.userId, userId);
  SetField(kTable.chair, chair);
  SetField(kTable.startDate, start.date);
  SetField(kTable.startDate + 4, start.time);
}

void CReplayImage::BeginMatch(std::string_view gameName, int major, int minor, int userId, int chair,
                              std::string_view matchName, ReplayStamp start, int tableListWord1) {
  layout_ = ReplayLayout::Match;
  bytes_.assign(kMatchReplayHeaderSize, 0);
  std::memcpy(bytes_.data(), "OvRep", 5);
  PutText(bytes_, kMatch.nameAt, kMatch.nameSize, gameName);
  SetField(kMatch.versionAt, major);
  SetField(kMatch.versionAt + 4, minor);
  SetField(kMatch.special, -1);
  SetField(kMatch.userId, userId);
  SetField(kMatch.chair, chair);
  PutText(bytes_, kMatchNameAt, kMatchNameSize, matchName);
  SetField(kMatch.startDate, start.date);
  SetField(kMatch.startDate + 4, start.time);
  SetField(kMatchWord1At, tableListWord1);
}

// The data must not point into this image's own bytes, since the insert may move them. A null
// pointer is fine with length 0.
void CReplayImage::Append(const void* data, std::size_t length) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (length) bytes_.insert(bytes_.end(), p, p + length);
}

// Appends time, code and length, then the data, and keeps the header's event count in step,
// because ParseReplayBody walks exactly that many events. A Begin call has to come first.
void CReplayImage::AddEvent(std::uint32_t time, std::uint32_t code, const void* data, std::uint32_t length) {
  std::uint8_t head[kReplayEventHeadSize];
  WriteInt(head, static_cast<std::int32_t>(time));
  WriteInt(head + 4, static_cast<std::int32_t>(code));
  WriteInt(head + 8, static_cast<std::int32_t>(length));
  Append(head, sizeof head);
  Append(data, data ? length : 0);
  // Without data the promised length is filled with zeros; otherwise the next event would be read
  // from the wrong place.
  if (!data && length) bytes_.resize(bytes_.size() + length, 0);
  const auto& o = OffsetsOf(layout_);
  SetField(o.eventCount, Field(o.eventCount) + 1);
  // The duration is simply the time of the latest event added, so events have to come in time
  // order.
  SetField(o.duration, static_cast<std::int32_t>(time));
}

// Stores the offset from the start of the unpacked image, header included. The data must begin
// with an event head, as ParseReplayBody reads it like an event. It is not counted as one, so it
// belongs after the last AddEvent.
void CReplayImage::SetSpecialRecord(const void* data, std::uint32_t length) {
  SetField(OffsetsOf(layout_).special, static_cast<std::int32_t>(bytes_.size()));
  Append(data, length);
}

// Comes after the last append, because the body length is taken from the present size: 300 bytes
// behind the header give 300. The end stamp lies 8 bytes after the start stamp.
void CReplayImage::Finish(ReplayStamp end) {
  const auto& o = OffsetsOf(layout_);
  SetField(o.startDate + 8, end.date);
  SetField(o.startDate + 12, end.time);
  SetField(o.bodyLength, static_cast<std::int32_t>(bytes_.size() - std::min(bytes_.size(), o.size)));
}

std::string CReplayImage::GameName() const {
  const auto& o = OffsetsOf(layout_);
  return GetText(bytes_, o.nameAt, o.nameSize);
}
int CReplayImage::GameId() const { return layout_ == ReplayLayout::Table ? Field(kTableGameIdAt) : 0; }
ReplayStamp CReplayImage::Start() const {
  const auto at = OffsetsOf(layout_).startDate;
  return {Field(at), Field(at + 4)};
}
ReplayStamp CReplayImage::End() const {
  const auto at = OffsetsOf(layout_).startDate + 8;
  return {Field(at), Field(at + 4)};
}
std::string CReplayImage::MatchName() const {
  return layout_ == ReplayLayout::Match ? GetText(bytes_, kMatchNameAt, kMatchNameSize) : std::string();
}
int CReplayImage::TableListWord1() const { return layout_ == ReplayLayout::Match ? Field(kMatchWord1At) : 0; }

// Only the body is compressed; the header stays plain, so the decoder can check the game name and
// body length before unpacking. Finish must run before the header is copied, and it changes the
// caller's image.
std::vector<std::uint8_t> EncodeReplayFile(CReplayImage& image, ReplayStamp end) {
  image.Finish(end);
  const auto& bytes = image.Bytes();
  const std::size_t header = std::min(bytes.size(), image.HeaderSize());
  std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header));
  const std::vector<std::uint8_t> body = ZCompress(bytes.data() + header, bytes.size() - header);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Checks go from cheap to costly: header size, game name, claimed body length, then unpacking. The
// name must match exactly, and a file of another game is refused before its body is looked at.
ReplayLoadResult DecodeReplayFile(const std::uint8_t* data, std::size_t size, ReplayLayout layout,
                                  std::string_view gameName, CReplayImage& image) {
  image = CReplayImage(layout);
  const auto& o = OffsetsOf(layout);
  if (!data || size < o.size) return ReplayLoadResult::TooShort;
  image.Append(data, o.size);
  if (image.GameName() != gameName) {
    image.Clear();
    return ReplayLoadResult::WrongGame;
  }
  const std::int32_t bodyLength = image.BodyLength();
  const std::size_t packed = size - o.size;
  // The sign is tested first, since a negative length would turn huge in the cast. With 10 packed
  // bytes the largest claim accepted is 10 * 1032 + 64 = 10384, which bounds the memory a small
  // file can ask for.
  if (bodyLength < 0 || static_cast<std::size_t>(bodyLength) > kZUncompressMax ||
      static_cast<std::size_t>(bodyLength) > packed * kMaxInflateRatio + 64) {
    image.Clear();
    return ReplayLoadResult::BadBody;
  }
  auto body = ZUncompress(data + o.size, packed, static_cast<std::size_t>(bodyLength));
  if (!body || body->size() != static_cast<std::size_t>(bodyLength)) {
    image.Clear();
    return ReplayLoadResult::BadBody;
  }
  image.Append(body->data(), body->size());
  return ReplayLoadResult::Ok;
}

// Returns false when the table record or the players do not fit. Damaged events still give true,
// with complete cleared and the events before the damage kept. The results point into the image's
// bytes, so the image must outlive them unchanged.
bool ParseReplayBody(const CReplayImage& image, ReplayContents& out) {
  out = ReplayContents{};
  const auto& bytes = image.Bytes();
  const std::size_t size = bytes.size();
  const bool match = image.Layout() == ReplayLayout::Match;
  const std::size_t tableAt = image.HeaderSize();
  const std::size_t tableSize = match ? kMatchReplayTableRecordSize : kReplayTableRecordSize;
  const std::size_t playerSize = match ? kMatchReplayPlayerRecordSize : kReplayPlayerRecordSize;
  if (size < tableAt + tableSize) return out.complete = false, false;
  out.table = bytes.data() + tableAt;
  // The chair count at 8 of the table record, the player count at 12 of the match table record.
  const int count = ReadInt(bytes.data(), size, tableAt + (match ? 12 : 8));
  // The count comes from the file and is limited before it is multiplied by the record size and
  // used as a loop bound.
  if (count < 0 || count > kMaxSeats) return out.complete = false, false;
  std::size_t at = tableAt + tableSize;
  if (size - at < static_cast<std::size_t>(count) * playerSize) return out.complete = false, false;
  for (int i = 0; i < count; ++i, at += playerSize) out.players.push_back(bytes.data() + at);

  // Reads one event, or nothing if its head or data would pass the end. The tests subtract from
  // the size, so a large offset or length cannot overflow the sum.
  const auto eventAt = [&](std::size_t offset) -> std::optional<ReplayEventView> {
    if (offset > size || size - offset < kReplayEventHeadSize) return std::nullopt;
    ReplayEventView e;
    e.time = static_cast<std::uint32_t>(ReadInt(bytes.data(), size, offset));
    e.code = static_cast<std::uint32_t>(ReadInt(bytes.data(), size, offset + 4));
    const std::int32_t length = ReadInt(bytes.data(), size, offset + 8);
    if (length < 0 || static_cast<std::size_t>(length) > size - offset - kReplayEventHeadSize) return std::nullopt;
    e.length = static_cast<std::uint32_t>(length);
    e.data = bytes.data() + offset + kReplayEventHeadSize;
    e.offset = offset;
    return e;
  };
  const int events = image.EventCount();
  for (int i = 0; i < events; ++i) {
    const auto e = eventAt(at);
    if (!e) {
      out.complete = false;
      break;
    }
    out.events.push_back(*e);
    // Each event's length leads to the next one, so after a bad event there is no way to find the
    // following ones and the loop stops.
    at += kReplayEventHeadSize + e->length;
  }
  const int special = image.SpecialOffset();
  if (special >= 0) {
    out.special = eventAt(static_cast<std::size_t>(special));
    // An offset inside the header or the table record cannot be an event, even if its bytes happen
    // to read like one. The special record is dropped, but the events stay usable.
    if (!out.special || static_cast<std::size_t>(special) < tableAt + tableSize) {
      out.special.reset();
      out.complete = false;
    }
  }
  return true;
}

std::string ReplayVersionWarning(int ownMajor, int ownMinor, int fileMajor, int fileMinor) {
  char text[160];
  std::snprintf(text, sizeof text, "当前游戏版本:%d,%d，录像版本:%d,%d,可能出现无法预料的观看错误!", ownMajor, ownMinor,
                fileMajor, fileMinor);
  return text;
}

// The layout follows the application's mode, not the file. A file that is too short gets the same
// message as one of another game. The application's chair and user are set only after all
// refusals.
bool LoadReplayForApp(CGameApp& app, const std::uint8_t* data, std::size_t size, CReplayImage& image) {
  const ReplayLayout layout = app.IsMatchMode() ? ReplayLayout::Match : ReplayLayout::Table;
  const ReplayLoadResult result = DecodeReplayFile(data, size, layout, app.GetGameName(), image);
  if (result == ReplayLoadResult::WrongGame || result == ReplayLoadResult::TooShort) {
    app.ShowMessageBox(kReplayWrongGameText, 10);
    return false;
  }
  // A chair the table cannot have would index the seats: the file is taken as broken.
  if (result != ReplayLoadResult::Ok || image.Chair() < 0 || image.Chair() >= kMaxSeats) {
    app.ShowMessageBox(kReplayBrokenText, 10);
    return false;
  }
  // A different version only warns; loading goes on.
  if (image.VersionMajor() != app.GetVersionMajor() || image.VersionMinor() != app.GetVersionMinor()) {
    app.ShowMessageBox(ReplayVersionWarning(app.GetVersionMajor(), app.GetVersionMinor(), image.VersionMajor(),
                                            image.VersionMinor()),
                       10);
  }
  app.SetOwnChair(image.Chair());
  app.SetOwnUser(image.UserId());
  return true;
}

// The chair count at 8 is what ParseReplayBody takes as the number of players, so that many player
// records must follow this one. The stakes go to 56 and 60; the numbers in their names are not
// offsets here.
ReplayTableRecord MakeReplayTableRecord(const CGameApp& app, int gameNumber, int leaderChair, int stake40,
                                        int stake36) {
  ReplayTableRecord r;
  r.SetInt(0, app.GetRoomID());
  r.SetInt(4, app.GetTableNo());
  r.SetInt(8, app.GetChairCount());
  r.SetInt(16, app.GetRoomOptions());
  r.SetInt(20, app.TestRoomOptionBit2() ? 1 : 0);
  r.SetInt(28, gameNumber);
  r.SetInt(32, leaderChair);
  r.SetInt(56, stake40);
  r.SetInt(60, stake36);
  r.SetInt(64, app.GetRoomKind());
  return r;
}

ReplayPlayerRecord MakeReplayPlayerRecord(const UserRecord& u) {
  namespace f = user_field;
  ReplayPlayerRecord r;
  // Each pair is the offset in the replay record, then the field in the user record.
  const std::size_t words[][2] = {{0, f::kUserId}, {4, f::kFlags},      {8, f::kState},     {12, f::kChair},
                                  {16, f::kSex},   {20, f::kWord72},    {24, f::kPortrait}, {76, f::kSilver},
                                  {80, f::kLevel}, {100, f::kScore},    {104, f::kDisconnects}};
  for (const auto& w : words) r.SetInt(w[0], u.Int(w[1]));
  r.CopyBytes(28, u, f::kName, 32);
  r.CopyBytes(60, u, f::kSecondName, 16);
  r.CopyBytes(84, u, f::kLevelName, 16);
  // Copies 20 bytes in one piece from kWon on, so the fields behind it must keep their order in
  // the user record.
  r.CopyBytes(108, u, f::kWon, 20);
  return r;
}

MatchReplayTableRecord MakeMatchReplayTableRecord(const TableListHeader& h) {
  MatchReplayTableRecord r;
  // The first 16 bytes go over unchanged, among them the word at 12 that ParseReplayBody reads as
  // the player count.
  r.CopyBytes(0, h, 0, 16);
  r.CopyBytes(16, h, tl_field::kWords, 28);
  r.CopyBytes(44, h, tl_field::kRuleName, 16);
  r.SetText(60, 192, h.Text(tl_field::kRuleText, 64));
  return r;
}

MatchReplayPlayerRecord MakeMatchReplayPlayerRecord(const TablePlayerRecord& p) {
  MatchReplayPlayerRecord r;
  // The copied blocks join without gaps: 0 to 19, 20 to 51 and 52 to 67, then the single words
  // from 68.
  r.CopyBytes(0, p, 0, 20);
  r.CopyBytes(20, p, tp_field::kName, 32);
  r.CopyBytes(52, p, tp_field::kSecondName, 16);
  r.SetInt(68, p.Int(tp_field::kRankTier));
  r.SetInt(72, p.Int(tp_field::kRankPoints));
  r.SetInt(76, p.Int(tp_field::kNextTierPoints));
  r.CopyBytes(84, p, tp_field::kRankWord, 32);
  return r;
}
