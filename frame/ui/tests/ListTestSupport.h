// Test support for the side panel's lists and dialogs: an application whose seats and watchers
// the test fills, a connection whose requests the test answers, a recording panel host and the
// skin images the bars ask for.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/tests/WidgetTestSupport.h"
#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"
#include "frame/ui/PanelHost.h"

// A user record for the mirror.
inline UserRecord MakeUser(int id, const char* name, int chair, int watching, int silver = 0, int score = 0) {
  UserRecord u;
  u.SetInt(user_field::kUserId, id);
  u.SetText(user_field::kName, user_field::kNameSize, name);
  u.SetInt(user_field::kChair, chair);
  u.SetInt(user_field::kWatching, watching);
  u.SetInt(user_field::kSilver, silver);
  u.SetInt(user_field::kScore, score);
  u.SetInt(user_field::kSex, 2);
  return u;
}

// Drives the real startup path without a hall or a server: Start builds the command line and the
// startup record in memory and hands them to CGameApp's own parsing, so seats and watchers end up
// where the production code puts them.
class ListTestApp : public CGameApp {
 public:
  explicit ListTestApp(std::string dir = {}) : CGameApp("zelk", 21297, std::move(dir)) {}
  // Own user, table and chair; the players and the watchers at the table; room kind and options.
  void Start(int ownId, int ownChair, int watching, const std::vector<UserRecord>& players,
             const std::vector<UserRecord>& watchers, int kind = 0, int options = 0) {
    // The own user id, chair and watching flag go into the last fields of the line; the 3 between
    // id and chair is the same number written as kTableNo further down, so keep the two equal.
    SetCommandLineGbk("7|127.0.0.1|0|1|0|" + std::to_string(ownId) + "|3|" + std::to_string(ownChair) + "|" +
                      std::to_string(watching));
    ParseCommandLine();
    // One room record, one table block, then a user record per person. The vector starts
    // zero-filled, so a room or table field that is not written below reads as 0.
    std::vector<std::uint8_t> start(RoomRecord::kSize + TableBlock::kSize +
                                    UserRecord::kSize * (players.size() + watchers.size()));
    WriteInt(start.data() + room_field::kRoomId, 9);
    WriteInt(start.data() + room_field::kKind, kind);
    WriteInt(start.data() + room_field::kOptions, options);
    std::uint8_t* table = start.data() + RoomRecord::kSize;
    WriteInt(table + table_field::kTableNo, 3);
    WriteInt(table + table_field::kPlayerCount, static_cast<int>(players.size()));
    WriteInt(table + table_field::kWatcherCount, static_cast<int>(watchers.size()));
    // Players are packed first and the watchers follow directly behind them, in the same order as
    // the two counts; swapping the loops would file watchers as players.
    std::uint8_t* p = table + TableBlock::kSize;
    for (const UserRecord& u : players) std::memcpy(p, u.bytes.data(), UserRecord::kSize), p += UserRecord::kSize;
    for (const UserRecord& u : watchers) std::memcpy(p, u.bytes.data(), UserRecord::kSize), p += UserRecord::kSize;
    ApplyStartupRecord(start.data(), start.size());
  }
  void AddChatText(const std::string& text) override { chat.push_back(text); }
  // Fixed to true, whatever room kind and options were passed to Start.
  bool IsSilverTransferAllowed() const override { return true; }
  std::vector<std::string> chat;
};

// Answers the requests from a script instead of a server.
class ListTestConnection : public CGameConnection {
 public:
  using CGameConnection::CGameConnection;
  // Records the request, then answers in one of three ways: at once when no reply is awaited, with
  // a timeout when `answers` is false, or with the scripted or default reply. `length` is the
  // request size on entry and, when the request is answered, the reply size on return.
  int ProcessRequest(std::string& errorText, int requestId, int& length, void* data, int& replyCode,
                     char*& replyData, int waitReply) override {
    ids.push_back(requestId);
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The request is copied here because `length` is overwritten with the reply size further down.
    sent.assign(p, p + length);
    sentById[requestId] = sent;
    // Cleared up front, so the paths without reply bytes leave a null pointer rather than whatever
    // the caller passed in.
    replyData = nullptr;
    if (!waitReply) {
      replyCode = 0;
      length = 0;
      return answers ? 1 : 0;
    }
    if (!answers) {
      errorText = "no answer";
      replyCode = kReplyTimedOut;
      return 0;
    }
    // A script entry wins over the default `code` and `body`. It is not used up, so repeating the
    // request gets the same reply until Script replaces it.
    auto scripted = script.find(requestId);
    const std::vector<std::uint8_t>& reply = scripted != script.end() ? scripted->second.second : body;
    replyCode = scripted != script.end() ? scripted->second.first : code;
    length = static_cast<int>(reply.size());
    if (!reply.empty()) {
      // The buffer comes from malloc and passes to the caller, so it has to be released with free,
      // not delete.
      replyData = static_cast<char*>(std::malloc(reply.size()));
      std::memcpy(replyData, reply.data(), reply.size());
    }
    return 1;
  }
  // The reply to one request id (words, zero-filled to `size` bytes).
  void Script(int requestId, int c, std::vector<std::int32_t> words, std::size_t size = 0) {
    // The larger of the two sizes is taken, so words are not cut off: three words with size 32
    // give 12 bytes of data and 20 zero bytes.
    std::vector<std::uint8_t> bytes(std::max(size, words.size() * 4), 0);
    for (std::size_t i = 0; i < words.size(); ++i) WriteInt(bytes.data() + 4 * i, words[i]);
    script[requestId] = {c, bytes};
  }
  std::map<int, std::pair<int, std::vector<std::uint8_t>>> script;
  // Sets the default answer for ids that have no script entry; unlike Script it adds no padding,
  // so the body is exactly four bytes per word.
  void Reply(int c, std::vector<std::int32_t> words) {
    code = c;
    body.assign(words.size() * 4, 0);
    for (std::size_t i = 0; i < words.size(); ++i) WriteInt(body.data() + 4 * i, words[i]);
  }
  std::vector<int> ids;
  // Holds just the latest request of any kind; use sentById when another request may have followed
  // the one under test.
  std::vector<std::uint8_t> sent;
  std::map<int, std::vector<std::uint8_t>> sentById;  // the last record of each request
  bool answers = true;
  int code = 10;
  std::vector<std::uint8_t> body;
};

// Writes down what the panel asks of its host instead of showing it, in call order, so a test can
// look at the last entry or at the whole sequence. `app` and `link` are borrowed pointers that the
// fixture must set before a dialog uses them.
class RecordingPanelHost : public CPanelHost {
 public:
  CGameApp* GetApp() override { return app; }
  CGameConnection* GetConnection() override { return link; }
  // Id and flag share one number: user 100 with flag 1 is stored as 1001, which reads back clearly
  // only while the flag is a single digit.
  void ShowPlayerInfo(int userId, int flag) override { info.push_back(userId * 10 + flag); }
  std::string GetPortraitImage(int character, int sizeType) override {
    return "portrait" + std::to_string(character) + "_" + std::to_string(sizeType);
  }
  // Copies a fixed 40 bytes, so the record passed in must be at least that long.
  void EchoCallPlayer(const std::uint8_t* record) override { echo.assign(record, record + 40); }
  bool SetClipboardText(const std::string& text) override {
    clipboard = text;
    return true;
  }
  void ShowMessageBox(const std::string& text, const EngineMessage* ok, int seconds, int flags,
                      const std::string& face) override {
    boxes.push_back(text);
    // A box without an OK message is stored as code 0, which keeps okCodes and boxFlags in step
    // with boxes: the back() of all three belongs to the same box.
    okCodes.push_back(ok ? ok->code : 0);
    boxFlags.push_back(flags);
    (void)seconds;
    (void)face;
  }
  // The on value is put before the text, so showing a wait text and taking it away leave two
  // distinct entries, "1..." and "0...".
  void ShowStatusText(const std::string& text, int on) override { status.push_back(std::to_string(on) + text); }
  bool SendTextToHall(const std::string& text, int value) override {
    hall.push_back(text + "|" + std::to_string(value));
    return true;
  }
  int GetMatchStartValue() override { return matchStart; }

  CGameApp* app = nullptr;
  CGameConnection* link = nullptr;
  std::vector<int> info;
  std::vector<std::uint8_t> echo;
  std::string clipboard;
  std::vector<std::string> boxes;
  std::vector<int> okCodes;
  std::vector<int> boxFlags;
  std::vector<std::string> status;
  std::vector<std::string> hall;
  int matchStart = 0;
};

// The widget fixture with named plain images of the given size and frame count.
class ListFixture : public WidgetFixture {
 public:
  // Scroll-bar skins 12 pixels across.
  explicit ListFixture(plat::FontProvider* textFonts = nullptr) : WidgetFixture(textFonts) {
    // The order matters: name i goes to string property 22 + i, and the loop takes the first five
    // as vertical parts and the other five as horizontal ones.
    const char* names[10] = {"vTrack", "vThumb", "vGrip", "vUp", "vDown", "hTrack", "hThumb", "hGrip", "hLeft", "hRight"};
    for (int i = 0; i < 10; ++i) {
      owner->SetStringProperty(22 + i, names[i]);
      // Tracks are 100 long and the other parts 12 by 12; the last two of each group, the arrow
      // buttons, get four frames.
      if (i < 5)
        AddImage(names[i], 12, i == 0 ? 100 : 12, i >= 3 ? 4 : 1);
      else
        AddImage(names[i], i == 5 ? 100 : 12, 12, i >= 8 ? 4 : 1);
    }
  }
  void AddImage(const char* name, int w, int h, int frames = 1) {
    // Held through unique_ptr because the painter keeps the address of `desc`; images stored by
    // value would move when the vector grows and leave those pointers dangling.
    images_.emplace_back(std::make_unique<OwnedImage>());
    OwnedImage& image = *images_.back();
    // Frames differ in brightness, so they can be told apart: frame 0 is 0xFF202020 and frame 3 is
    // 0xFF808080.
    OwnedImage::Make32(image, w, h, frames,
                       [](int f, int, int) { return 0xFF000000u | (0x202020u * static_cast<std::uint32_t>(f + 1)); });
    painter->images[name] = &image.desc;
  }

 private:
  std::vector<std::unique_ptr<OwnedImage>> images_;
};
