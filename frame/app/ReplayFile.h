// The replay file: an uncompressed header ("OvRep", table-game or match layout) and a zlib body
// holding the table record, the player records, the recorded notifications and an optional
// special record. Files come from outside: every count, length and offset is checked against the
// image before use, and a reader stops at the image's end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/app/FrameRecords.h"

enum class ReplayLayout { Table, Match };

constexpr std::size_t kReplayHeaderSize = 108;
constexpr std::size_t kMatchReplayHeaderSize = 172;
constexpr std::size_t kReplayTableRecordSize = 216;
constexpr std::size_t kReplayPlayerRecordSize = 192;
constexpr std::size_t kMatchReplayTableRecordSize = 252;
constexpr std::size_t kMatchReplayPlayerRecordSize = 180;
constexpr std::size_t kReplayEventHeadSize = 12;

using ReplayTableRecord = RawRecord<kReplayTableRecordSize>;
using ReplayPlayerRecord = RawRecord<kReplayPlayerRecordSize>;
using MatchReplayTableRecord = RawRecord<kMatchReplayTableRecordSize>;
using MatchReplayPlayerRecord = RawRecord<kMatchReplayPlayerRecordSize>;

// year × 10000 + month × 100 + day and hour × 10000 + minute × 100 + second.
struct ReplayStamp {
  std::int32_t date = 0;
  std::int32_t time = 0;
};
ReplayStamp MakeReplayStamp(int year, int month, int day, int hour, int minute, int second);
ReplayStamp ReplayStampNow();

// Where each header field of a layout sits.
struct ReplayHeaderOffsets {
  std::size_t size, nameAt, nameSize, versionAt, eventCount, duration, special, bodyLength, userId, chair, startDate;
};
const ReplayHeaderOffsets& OffsetsOf(ReplayLayout layout);

struct ReplayEventView {
  std::uint32_t time = 0;
  std::uint32_t code = 0;
  const std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
  std::size_t offset = 0;  // of the event in the image
};

// The uncompressed image as a recorder builds it and a player reads it.
class CReplayImage {
 public:
  explicit CReplayImage(ReplayLayout layout = ReplayLayout::Table) : layout_(layout) {}

  void BeginTable(std::string_view gameName, int gameId, int major, int minor, int userId, int chair,
                  ReplayStamp start);
  void BeginMatch(std::string_view gameName, int major, int minor, int userId, int chair, std::string_view matchName,
                  ReplayStamp start, int tableListWord1);
  void Append(const void* data, std::size_t length);
  void AddEvent(std::uint32_t time, std::uint32_t code, const void* data, std::uint32_t length);
  void SetSpecialRecord(const void* data, std::uint32_t length);
  // End stamp and body length, as the header of a written file holds them.
  void Finish(ReplayStamp end);

  ReplayLayout Layout() const { return layout_; }
  std::size_t HeaderSize() const { return OffsetsOf(layout_).size; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::vector<std::uint8_t>& MutableBytes() { return bytes_; }
  void Clear() { bytes_.clear(); }

  std::string GameName() const;
  int GameId() const;  // 0 in the match layout, which has no such field
  int VersionMajor() const { return Field(OffsetsOf(layout_).versionAt); }
  int VersionMinor() const { return Field(OffsetsOf(layout_).versionAt + 4); }
  int EventCount() const { return Field(OffsetsOf(layout_).eventCount); }
  std::uint32_t Duration() const { return static_cast<std::uint32_t>(Field(OffsetsOf(layout_).duration)); }
  int SpecialOffset() const { return Field(OffsetsOf(layout_).special); }
  int BodyLength() const { return Field(OffsetsOf(layout_).bodyLength); }
  int UserId() const { return Field(OffsetsOf(layout_).userId); }
  int Chair() const { return Field(OffsetsOf(layout_).chair); }
  ReplayStamp Start() const;
  ReplayStamp End() const;
  std::string MatchName() const;
  int TableListWord1() const;
  std::int32_t Field(std::size_t offset) const { return ReadInt(bytes_.data(), bytes_.size(), offset); }
  void SetField(std::size_t offset, std::int32_t value);

 private:
  ReplayLayout layout_;
  std::vector<std::uint8_t> bytes_;
};

// Header and compressed body, as the file holds them.
std::vector<std::uint8_t> EncodeReplayFile(CReplayImage& image, ReplayStamp end);

enum class ReplayLoadResult { Ok, TooShort, WrongGame, BadBody };
// Reads a whole file of the given layout into `image`: the game name must equal `gameName` byte
// for byte; the body must inflate to exactly the header's body length. The image is left empty on
// any failure.
ReplayLoadResult DecodeReplayFile(const std::uint8_t* data, std::size_t size, ReplayLayout layout,
                                  std::string_view gameName, CReplayImage& image);

// The body's parts, checked against the image: at most 8 chairs or players, each record and event
// whole inside the image, the special record only where its 12-byte head and data fit. Reading stops
// at the first event that does not fit; `complete` then is false.
struct ReplayContents {
  const std::uint8_t* table = nullptr;
  std::vector<const std::uint8_t*> players;
  std::vector<ReplayEventView> events;
  std::optional<ReplayEventView> special;
  bool complete = true;
};
bool ParseReplayBody(const CReplayImage& image, ReplayContents& out);

// Texts of the loader.
constexpr const char* kReplayWrongGameText = "游戏类型不符，请选择本游戏的Replay";
// A file whose body does not inflate to what its header says.
constexpr const char* kReplayBrokenText = "录像文件已损坏。";
std::string ReplayVersionWarning(int ownMajor, int ownMinor, int fileMajor, int fileMinor);

class CGameApp;
// Reads a whole file as the running program does: the layout follows the match mode, a file of
// another game is refused with its message, a version difference only warns, and the replay is
// then seen from the recording player's chair (own chair and user id from the header).
bool LoadReplayForApp(CGameApp& app, const std::uint8_t* data, std::size_t size, CReplayImage& image);

// The records of the body, from the application's mirror.
ReplayTableRecord MakeReplayTableRecord(const CGameApp& app, int gameNumber, int leaderChair, int stake40,
                                        int stake36);
ReplayPlayerRecord MakeReplayPlayerRecord(const UserRecord& user);
MatchReplayTableRecord MakeMatchReplayTableRecord(const TableListHeader& header);
MatchReplayPlayerRecord MakeMatchReplayPlayerRecord(const TablePlayerRecord& player);
