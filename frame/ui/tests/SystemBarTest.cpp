// The side panel: stacking of its bars for room and match clients, the notices it writes, the
// chat road (cut, flood guard, echo, other players' text kept inert) and the input bar's
// buttons, phrases and quick silver flow.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/objects/InputState.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmRichEdit.h"
#include "engine/objects/LmTextButton.h"
#include "engine/objects/tests/WidgetTestSupport.h"
#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"
#include "frame/ui/ChatBox.h"
#include "frame/ui/ChatRichEdit.h"
#include "frame/ui/FacePage.h"
#include "frame/ui/InputBar.h"
#include "frame/ui/PanelHost.h"
#include "frame/ui/SafeBox.h"
#include "frame/ui/SkinPopupMenu.h"
#include "frame/ui/SystemBar.h"
#include "platform/core/Clock.h"

namespace {

namespace fs = std::filesystem;

// A folder of the test's own for settings, user files and screenshots. The suite, the test name
// and the process id form its name, so tests running at the same time do not share files.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() /
            ("sysbar_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(::getpid()));
    // A folder left by a run that ended early could hold old settings or screenshots, which would
    // change what the bar reads and how it names new shots.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() { fs::remove_all(path_); }
  // Ends in a slash because callers append relative names directly, as in "temp/" in the
  // screenshot test.
  std::string Str() const { return path_.string() + "/"; }
  void Write(const std::string& name, const std::string& text) const {
    // Names may contain a folder, such as "users/777.dat", and a file stream does not create it.
    // Writing the same name again replaces the content, which the preset test relies on.
    fs::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name, std::ios::binary) << text;
  }

 private:
  fs::path path_;
};

// The frame's AddChatText goes to "SubSystem" as 80000057; this one records it on the way.
class PanelApp : public CGameApp {
 public:
  explicit PanelApp(const std::string& dir) : CGameApp("zelk", 21297, dir) {}
  void AddChatText(const std::string& text) override {
    // The line is recorded before the check for a bar, so text written before a bar exists is kept
    // in lines but shown nowhere.
    lines.push_back(text);
    if (!bar) return;
    EngineMessage m;
    // Delivers the line with a direct call. The pointer belongs to the caller's string, so the
    // receiver has to copy the text before it returns.
    bar->OnMessage(&MakeEngineMessage(m, 0, sysbar_code::kChatLine, reinterpret_cast<LmParam>(text.c_str()), 0));
  }
  void FrameShowMessageBox(const std::string& text, const EngineMessage&, const EngineMessage&, int seconds, int flags,
                           const std::string& face) override {
    boxes.push_back(text);
    // The duration, the flags and the face are checked here once for the message boxes raised in
    // the tests; the tests themselves then compare just the text.
    EXPECT_EQ(seconds, 10);
    EXPECT_EQ(flags, 48);
    EXPECT_EQ(face, "kdf打牌");
  }
  CGameConnection* GetConnection() override { return link; }
  std::vector<std::string> lines, boxes;
  CSystemBar* bar = nullptr;
  CGameConnection* link = nullptr;
};

// Requests answered from a script; what was sent is kept.
class PanelConnection : public CGameConnection {
 public:
  explicit PanelConnection(CGameApp* app) : CGameConnection(app) {}
  int SendChat2(const std::string& text) override {
    // Records what really went out, after the panel's cutting and flood guard. The tests judge
    // both by this list.
    chats.push_back(text);
    return 1;
  }
  int RequestUserInfo(int userId) override {
    asked.push_back(userId);
    return 1;
  }
  // Reports success as code 10 and failure as 60005 with an error text. The amount asked for is
  // recorded in either case.
  int TransferToSafeBox(std::string& errorText, int& amount, int& code) override {
    deposits.push_back(amount);
    code = depositOk ? 10 : 60005;
    if (!depositOk) errorText = "存入失败";
    return depositOk;
  }
  int TransferToGame(std::string& errorText, int amount, const std::string& answer) override {
    takes.push_back({amount, answer});
    errorText = "ok";
    return 1;
  }
  int QuerySafeBox(std::string&, std::uint8_t* out) override {
    // On failure the output buffer is left untouched, so the caller must go by the return value.
    if (!boxOk) return 0;
    std::memset(out, 0, 32);
    // Words are stored low byte first: 0xE8, 0x03 reads as 0x03E8 = 1000, and 0x2C, 0x01 as 0x012C
    // = 300.
    out[4] = 0xE8, out[5] = 0x03;  // word 1: 1000 in the box
    out[8] = 0x2C, out[9] = 0x01;  // word 2: 300 at the table
    return 1;
  }
  int QueryProtectChallenge(std::string& errorText, std::uint8_t* out, int& code) override {
    // Counts each request, whatever its outcome. Code 10 fills the buffer and returns 1. Other
    // codes return 0, and with code 0 the error text stays as it was, so the caller has to look at
    // the code to tell the cases apart.
    ++challenges;
    code = challengeCode;
    if (challengeCode == 10) {
      std::memset(out, 0, 24);
      out[4] = 0x39;  // word 1: the challenge
      return 1;
    }
    if (challengeCode != 0) errorText = "查询失败";
    return 0;
  }
  std::vector<std::string> chats;
  std::vector<int> asked, deposits;
  std::vector<std::pair<int, std::string>> takes;
  bool depositOk = true;
  bool boxOk = true;
  int challengeCode = 10;  // 0: the request itself failed (time-out, lost link)
  int challenges = 0;
};

// Builds a seat record with the fields these tests need. The remaining fields keep the values of a
// new record.
UserRecord User(int id, int chair, const char* name, int flags = 0, int silver = 0) {
  UserRecord u;
  u.SetInt(user_field::kUserId, id);
  u.SetInt(user_field::kFlags, flags);
  u.SetInt(user_field::kChair, chair);
  // Tables count from 0 in the record and from 1 on screen: table 4 appears as 第5桌 in the notices.
  u.SetInt(user_field::kTable, 4);
  u.SetInt(user_field::kSilver, silver);
  u.SetText(user_field::kName, user_field::kNameSize, name);
  return u;
}

// The own id links several places: the command line, the seat at chair 2, the preset file
// users/777.dat and the screenshot names.
constexpr int kOwn = 777;
constexpr int kMemberFlag = 1;
constexpr int kAdminFlag = 1 << 12;

// Flattens the list's nodes into one string to compare with. A picture becomes {obj}, and a
// two-byte character is put back with the low byte of its code first.
std::string Shown(CLmRichEdit* box) {
  std::string s;
  for (RichTextNode* n = box->GetFirstNode(); n; n = n->next) {
    // Objects are tested first, since their code must not be turned into text.
    if (n->flags & kNodeObject) {
      s += "{obj}";
      continue;
    }
    s += static_cast<char>(n->code & 0xFF);
    if (n->flags & kNodeTwoBytes) s += static_cast<char>(n->code >> 8);
  }
  return s;
}

class SystemBarTest : public ::testing::Test {
 protected:
  SystemBarTest() {
    // The rich text host and the clock are set for the whole process, so they must be in place
    // before a bar is built. The destructor takes both away again before the members they point to
    // are destroyed.
    SetLmRichHost(&richHost);
    plat::SetClock(&clock);
    struct Image {
      const char* name;
      int w, h, frames;
    };
    const Image images[] = {
        {"SystemInputBar", 200, 60, 1}, {"InputBoxBkg", 120, 24, 1},       {"btnQuickChat", 20, 20, 4},
        {"btnSendChat", 40, 20, 4},     {"btnFace", 24, 20, 4},            {"ov清屏按钮", 24, 20, 4},
        {"ov截屏按钮", 24, 20, 4},      {"ov投诉按钮", 24, 20, 4},         {"ov保险箱按钮", 24, 20, 4},
        {"SystemUserListBar", 200, 24, 1}, {"UserListBlock", 200, 20, 3}, {"SystemMatchListBar", 200, 100, 1},
        {"SystemChatBox1", 200, 10, 1}, {"SystemChatBox2", 200, 10, 1},    {"bit_SystemBar", 200, 10, 3},
        {"kdf笑脸", 20, 20, 1},         {"ov蓝钻", 12, 12, 1},
    };
    owned.reserve(std::size(images));
    for (const Image& i : images) {
      // The painter keeps the address of each image's descriptor. Holding the images by unique_ptr
      // keeps those addresses fixed even if the vector were to move its elements.
      owned.emplace_back(std::make_unique<OwnedImage>());
      OwnedImage::Make32(*owned.back(), i.w, i.h, i.frames, [](int, int, int) { return 0xFF336699u; });
      f.painter->images[i.name] = &owned.back()->desc;
    }
    // The first four values are heights that enter the 165 pixels of the advert bar. Changing one
    // shifts the positions expected in the stacking test.
    for (auto [id, value] : {std::pair{50007, 28}, {50008, 22}, {50009, 26}, {50011, 10}, {50013, 0x408000},
                             {50014, 0xF67130}, {50015, 0x404040}})
      f.owner->SetIntProperty(id, value);
  }
  ~SystemBarTest() override {
    plat::SetClock(nullptr);
    SetLmRichHost(nullptr);
  }

  // A client seated at chair 2 (or watching) in a room of `kind` and `options`.
  PanelApp& MakeApp(int kind = 0, int lookOn = 0, bool match = false, int options = 0) {
    // The settings file has to exist before the app is built on the folder and parses its command
    // line, because it decides between a room and a match client.
    dir.Write("zelk.ini", match ? "[Test]\r\nIsMatch=1\r\n" : "[Test]\r\nIsMatch=0\r\n");
    app = std::make_unique<PanelApp>(dir.Str());
    // The fields are separated by bars. After the own id come table 4 and chair 2, then the
    // watching flag; the room's options and kind are the last two.
    app->SetCommandLineGbk("1|h|0|1|0|" + std::to_string(kOwn) + "|4|2|" + std::to_string(lookOn) + "|0|五十K房间|0|" +
                           std::to_string(options) + "|" + std::to_string(kind));
    EXPECT_TRUE(app->ParseCommandLine());
    // Seats the own user where the command line puts him, with 1000 silver. The preset test
    // compares its targets with that amount.
    app->SetSeatUser(2, User(kOwn, 2, "me", 0, 1000));
    connection = std::make_unique<PanelConnection>(app.get());
    // The app holds a plain pointer to the connection that the fixture owns, so it is set anew
    // whenever a test builds another client.
    app->link = connection.get();
    return *app;
  }
  CSystemBar* MakeBar(LmRect rect = {0, 0, 250, 600}) {
    // A test that needs a special room calls MakeApp first; otherwise a plain room client is made
    // here.
    if (!app) MakeApp();
    bar = new CSystemBar(app.get());
    // Set before the bar is registered and sized, so that lines the app writes during those steps
    // already reach it.
    app->bar = bar;
    f.owner->RegisterObject(bar);
    bar->SetRect(rect);
    return bar;
  }
  // Calls the bar's handler directly and returns its result. For record messages p1 is the address
  // of the data and p2 its size in bytes.
  int Send(int code, LmParam p1 = 0, LmParam p2 = 0) {
    EngineMessage m;
    return bar->OnMessage(&MakeEngineMessage(m, static_cast<int>(bar->GetId()), code, p1, p2));
  }
  std::string ChatShown() { return Shown(bar->GetChatBox()->GetList()); }

  WidgetFixture f;
  CLmMemoryRichHost richHost;
  plat::ManualClock clock{50000};
  ScratchDir dir;
  std::vector<std::unique_ptr<OwnedImage>> owned;
  std::unique_ptr<PanelApp> app;
  std::unique_ptr<PanelConnection> connection;
  CSystemBar* bar = nullptr;
};

// Builds one client and one bar for each case and checks the parts from top to bottom against
// heights worked out by hand. The second case uses a rectangle away from the origin with an odd
// width, so that missing offsets and wrong rounding show up.
TEST_F(SystemBarTest, BarsStackForRoomAndMatchClients) {
  struct Case {
    const char* what;
    int kind, lookOn;
    bool match;
    LmRect rect;
    int chatHeight;  // below 1: the chat box is hidden
    int userHeight;  // 0: a match client has no user list
  };
  // Advert 28 + 22 + 26 * 4 + 10 + 1 = 165; user list 24 + 10 + 20 * 5 = 134, or 24 + 10 + 20 * 2
  // for a seated user in a kind-bit-3 room; input 60; match list 100.
  const Case cases[] = {
      {"room", 0, 0, false, {0, 0, 250, 600}, 600 - 165 - 134 - 60 - 1, 134},
      {"kind bit 3 seated", 8, 0, false, {1000, 20, 1251, 620}, 600 - 165 - 74 - 60 - 1, 74},
      {"kind bit 3 watching", 8, 1, false, {0, 0, 250, 600}, 600 - 165 - 134 - 60 - 1, 134},
      {"match", 0, 0, true, {0, 0, 250, 600}, 600 - 100 - 60, 0},
      {"too low for chat", 0, 0, false, {0, 0, 250, 350}, 350 - 165 - 134 - 60 - 1, 134},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Worked through, the rows give chat heights of 240, 300, 240, 440 and 350 - 360 = -10. The
    // last one leaves the chat box hidden.
    MakeApp(c.kind, c.lookOn, c.match);
    MakeBar(c.rect);
    EXPECT_EQ(bar->GetChatBoxHeight(), c.chatHeight);
    EXPECT_EQ(bar->GetBackdrop() != nullptr, !c.match);
    const int W = c.rect.right - c.rect.left;
    CLmObject* users = bar->FindChild(kUserListBarName);
    EXPECT_EQ(bar->FindChild(kAdvertBarName) != nullptr, !c.match);
    EXPECT_EQ(bar->FindChild(kMatchListBarName) != nullptr, c.match);
    EXPECT_EQ(bar->FindChild(kOperateBarName), nullptr);  // not at this level
    if (c.userHeight) {
      ASSERT_NE(users, nullptr);
      // The user list is 2 pixels narrower than the panel, while the input bar takes the full
      // width.
      EXPECT_EQ(users->GetWidth(), W - 2);
      EXPECT_EQ(users->GetHeight(), c.userHeight);
      EXPECT_EQ(users->GetY(), c.rect.top + 165 + c.userHeight / 2);
      // The backdrop spans the advert and user list bars and 2 pixels more.
      EXPECT_EQ(bar->GetBackdrop()->GetHeight(), c.userHeight + 165 + 2);
      // The backdrop starts at the panel's top, so its centre is half its height: 134 + 167 = 301,
      // halved to 150.
      EXPECT_EQ(bar->GetBackdrop()->GetY(), c.rect.top + (c.userHeight + 167) / 2);
    } else {
      EXPECT_EQ(users, nullptr);
    }
    CChatBox* box = bar->GetChatBox();
    ASSERT_NE(box, nullptr);
    if (c.chatHeight < 1) {
      EXPECT_FALSE(box->IsShown());
    } else {
      EXPECT_TRUE(box->IsShown());
      // The chat box rounds its centre up and the input bar rounds down. With the width of 251 and
      // left edge 1000 they lie at 1126 and 1125.
      EXPECT_EQ(box->GetX(), (W + 1) / 2 + c.rect.left);
      // The chat box stands directly on the input bar. In the first case its centre is 600 - 60 -
      // 120 = 420.
      EXPECT_EQ(box->GetY(), c.rect.bottom - 60 - c.chatHeight / 2);
      EXPECT_EQ(box->GetHeight(), c.chatHeight);
    }
    CInputBar* input = bar->GetInputBar();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->GetX(), c.rect.left + W / 2);
    EXPECT_EQ(input->GetY(), c.rect.bottom - 30);
    EXPECT_EQ(input->GetWidth(), W);
    // The bar uses the app it was built with, and the next round replaces that app, so the bar has
    // to go first.
    f.owner->DeleteObject(bar, false);
    bar = nullptr;
  }
}

TEST_F(SystemBarTest, SeatNoticesNameTheUserSafelyAndLeaveClearsTheRecord) {
  MakeApp();
  // The name contains a style tag. In the lines written its brackets must appear as #< and #>, so
  // that the chat shows them as characters instead of obeying them.
  app->SetSeatUser(0, User(11, 0, "Tom<z=ov系统通知>"));
  app->SetSeatUser(1, User(12, 1, "boss", kAdminFlag));
  MakeBar();
  // These records carry the plain name "Tom", yet the expected lines show the tagged one. The name
  // therefore comes from the seat table, found through the user's id, and not from the record
  // sent.
  UserRecord tom = User(11, 0, "Tom"), boss = User(12, 1, "boss");
  struct Case {
    int code;
    UserRecord* user;
    const char* line;  // null: no line
  };
  // Players and spectators differ in colour, 255 against 2906200. An administrator who starts or
  // stops watching leaves no line. The player's leaving stands last because it wipes the record
  // that the other rows use.
  const Case cases[] = {
      {sysbar_code::kPlayerEnter, &tom, " <c=255>Tom#<z=ov系统通知#>进入第5桌 \r\n"},
      {sysbar_code::kLookerEnter, &tom, " <c=2906200>Tom#<z=ov系统通知#>进入旁观 \r\n"},
      {sysbar_code::kLookerEnter, &boss, nullptr},
      {sysbar_code::kLookerLeave, &boss, nullptr},
      {sysbar_code::kLookerLeave, &tom, " <c=2906200>Tom#<z=ov系统通知#>退出旁观 \r\n"},
      {sysbar_code::kPlayerLeave, &tom, " <c=255>Tom#<z=ov系统通知#>离开第5桌 \r\n"},
  };
  for (const Case& c : cases) {
    app->lines.clear();
    EXPECT_EQ(Send(c.code, reinterpret_cast<LmParam>(c.user)), 1);
    if (c.line) {
      ASSERT_EQ(app->lines.size(), 1u) << c.code;
      EXPECT_EQ(app->lines[0], c.line);
    } else {
      EXPECT_TRUE(app->lines.empty()) << c.code;
    }
  }
  EXPECT_EQ(tom.bytes, UserRecord{}.bytes);  // the leaving player's record reads as zeros
  // The chat shows the name as text, the system-notice tag and all.
  EXPECT_NE(ChatShown().find("Tom<z=ov系统通知>离开第5桌"), std::string::npos);
}

TEST_F(SystemBarTest, SafeBoxAndAmuletNotices) {
  MakeApp();
  app->SetSeatUser(0, User(11, 0, "Ann"));
  app->SetSeatUser(1, User(12, 1, "Vip", kMemberFlag));
  MakeBar();
  // The amulet line: members with points only, and only with flag bit 0.
  for (std::int32_t flags : {0, 1}) {
    Send(sysbar_code::kClearList);
    // User ids start at word 1 and their points at word 9. Ann has 30 points but is no member, so
    // nothing is written for her; Vip is a member and gets the line with 20.
    const std::int32_t amulet[17] = {flags, 11, 12, 0, 0, 0, 0, 0, 0, 30, 20, 0, 0, 0, 0, 0, 0};
    Send(sysbar_code::kAmuletNotice, reinterpret_cast<LmParam>(amulet), sizeof amulet);
    EXPECT_EQ(ChatShown(), flags ? " {obj}Vip发动会员积分护身符技能，补回20分\n" : "");
  }
  struct Case {
    // The base amount is announced on a second line when it is not 0, which is why the first row
    // has one line and the second has two.
    int kind, amount, now, base;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {1, 300, 1300, 0,
       {" <z=ov系统通知> <c=255>Ann<>从保险箱中取出<c=255>300<>两银子, 现有<c=255>1300<>两银子 \r\n"}},
      {2, 200, 800, 50,
       {" <z=ov系统通知> <c=255>Ann<>存入<c=255>200<>两银子到保险箱, 现有<c=255>800<>两银子 \r\n",
        " <z=ov系统通知> 当前基础银为<c=255>50<>两 \r\n"}},
      {3, 1, 1, 40, {"", " <z=ov系统通知> 当前基础银为<c=255>40<>两 \r\n"}},
  };
  for (const Case& c : cases) {
    app->lines.clear();
    // Word 0 is the user's id, word 2 the kind, and then come the amount, the new balance and the
    // base. Kind 1 is a withdrawal and kind 2 a deposit; kind 3 produces an empty line before the
    // one with the base.
    const std::int32_t record[6] = {11, 0, c.kind, c.amount, c.now, c.base};
    Send(sysbar_code::kSafeBoxNotice, reinterpret_cast<LmParam>(record), sizeof record);
    EXPECT_EQ(app->lines, c.lines) << c.kind;
  }
}

TEST_F(SystemBarTest, ChatIsCutAtACharacterAndFloodGuarded) {
  MakeApp();
  app->SetSeatUser(0, User(21, 0, "vip", kMemberFlag));
  MakeBar();
  // 59 ASCII bytes and a two-byte character: the 60-byte cut must not split it.
  const std::string split = std::string(59, 'a') + "牌牌";
  const std::string hundred(100, 'b');
  struct Case {
    const char* what;
    std::uint32_t advance;
    const std::string* text;
    int flags;  // of the own user
    bool offline;
    const char* sent;  // null: nothing goes out
  };
  const std::string cut59(59, 'a');
  // The rows run in order on one clock, so each depends on those before it. The line dropped at
  // 1999 ms does not restart the wait: 1 ms later, 2000 ms after the first line, the next one
  // passes. An administrator or an offline player need not wait.
  const Case cases[] = {
      {"first line", 0, &split, 0, false, cut59.c_str()},
      {"1999 ms later", 1999, &hundred, 0, false, nullptr},
      {"2000 ms after the first", 1, &hundred, 0, false, "b"},
      {"administrator at once", 1, &hundred, kAdminFlag, false, "b"},
      {"offline at once", 1, &hundred, 0, true, "b"},
      {"member: up to 250", 5000, &hundred, kMemberFlag, false, "bb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Seats the own user again with this row's flags, since the length limit and the waiting time
    // depend on them.
    app->SetSeatUser(2, User(kOwn, 2, "me", c.flags));
    app->SetOffline(c.offline);
    clock.Advance(c.advance);
    connection->chats.clear();
    CLmInputBox* line = bar->GetInputBar()->GetInputLine();
    line->Clear();
    // Puts 5 characters into the input line to see what SendChat does with it: a line that goes
    // out empties it, a dropped one leaves it alone.
    line->AppendText("typed");
    bar->SendChat(c.text->c_str());
    if (!c.sent) {
      EXPECT_TRUE(connection->chats.empty());
      EXPECT_EQ(line->GetTextLength(), 5);  // a dropped line stays in the input
      continue;
    }
    ASSERT_EQ(connection->chats.size(), 1u);
    const std::string& out = connection->chats[0];
    // "b" and "bb" in the table are short marks: the first stands for the 60 letters left after
    // the cut, the second for all 100, which a member may send.
    if (std::string(c.sent) == "b") {
      EXPECT_EQ(out, std::string(60, 'b'));
    } else if (std::string(c.sent) == "bb") {
      EXPECT_EQ(out, hundred);
    } else {
      EXPECT_EQ(out, c.sent);
    }
    EXPECT_EQ(line->GetTextLength(), 0);
  }
  connection->chats.clear();
  bar->SendChat("");
  EXPECT_TRUE(connection->chats.empty());
}

TEST_F(SystemBarTest, ChatLinesOfEveryKindShowOtherPlayersTextInert) {
  MakeApp();
  app->SetSeatUser(0, User(31, 0, "Bob", kMemberFlag));
  app->SetSeatUser(1, User(32, 1, "Root", kAdminFlag));
  MakeBar();
  // Holds a link tag, a colour tag, the #r code and a face code. Tags and #r must come out as
  // plain characters, while the face code still becomes a picture.
  const std::string hostile = "<url_text=C:\\x.exe,点这里><c=255>#r#笑脸";
  // Lays out a record by byte offsets: the user id at 0, the kind at 8 and the text at the place
  // given, 48 for user chat and 36 for a chat record. The zeros behind the text end the string.
  auto record = [](int uid, int kind, std::size_t at, const std::string& text) {
    std::vector<std::uint8_t> r(256, 0);
    std::memcpy(r.data(), &uid, 4);
    std::memcpy(r.data() + 8, &kind, 4);
    std::memcpy(r.data() + at, text.data(), text.size());
    return r;
  };
  struct Case {
    const char* what;
    int code;
    std::vector<std::uint8_t> data;
    const char* shown;  // what the list shows for the line; null: nothing
  };
  // Kind 8 puts the speaker before the text, and the own user appears as 我 instead of by name.
  // Kind 2 shows the text alone. An unknown user or an unknown kind adds nothing to the list.
  const Case cases[] = {
      {"user chat of a member", sysbar_code::kUserChat, record(31, 0, 48, hostile),
       " {obj}Bob说: <url_text=C:\\x.exe,点这里><c=255>#r{obj}\n"},
      {"chat record of another user", sysbar_code::kChatRecord, record(32, 8, 36, "hi<>"), " Root说: hi<>"},
      {"chat record of the own user", sysbar_code::kChatRecord, record(kOwn, 8, 36, "ok"), " 我说: ok"},
      {"plain record", sysbar_code::kChatRecord, record(0, 2, 36, "<b>"), "<b>"},
      {"a user not at the table", sysbar_code::kChatRecord, record(99, 8, 36, "x"), nullptr},
      {"an unknown kind", sysbar_code::kChatRecord, record(31, 3, 36, "x"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The list is emptied for each row, because the comparison covers its whole content.
    Send(sysbar_code::kClearList);
    Send(c.code, reinterpret_cast<LmParam>(c.data.data()), c.data.size());
    EXPECT_EQ(ChatShown(), c.shown ? c.shown : "");
  }
  // A member's line carries the badge picture, an administrator's the red style.
  Send(sysbar_code::kClearList);
  const auto admin = record(32, 8, 36, "z");
  Send(sysbar_code::kChatRecord, reinterpret_cast<LmParam>(admin.data()), admin.size());
  RichTextNode* last = bar->GetChatBox()->GetList()->GetLastNode();
  ASSERT_NE(last, nullptr);
  // Looks at the last node, which belongs to the message text, so the administrator's colour is
  // shown to reach beyond the name.
  EXPECT_EQ(last->colour, 255u);
}

TEST_F(SystemBarTest, OfflineEchoAndFacePicks) {
  MakeApp();
  // Offline, the bar shows the player's own line itself. The connection still receives the text,
  // as the face test below relies on.
  app->SetOffline(true);
  app->SetSeatUser(2, User(kOwn, 2, "me", kMemberFlag));
  MakeBar();
  app->lines.clear();
  Send(sysbar_code::kClearList);
  bar->SendChat("hey<c=1>");
  // The picture at the front is the member's badge. The tag the player typed appears as text, just
  // as it would in another player's line.
  EXPECT_EQ(ChatShown(), "{obj}我说: hey<c=1>\n");
  // A face picked with an empty input line goes out at once; with text it joins the text.
  connection->chats.clear();
  const char face[] = "#笑脸";
  // The clock has not moved since the line before. The face goes out all the same, because an
  // offline player is exempt from the flood guard.
  Send(sysbar_code::kFaceCode, reinterpret_cast<LmParam>(face));
  EXPECT_EQ(connection->chats, std::vector<std::string>{face});
  CLmInputBox* line = bar->GetInputBar()->GetInputLine();
  line->AppendText("x");
  Send(sysbar_code::kFaceCode, reinterpret_cast<LmParam>(face));
  EXPECT_EQ(connection->chats.size(), 1u);
  // The face code is 5 bytes long, a # and two characters of two bytes. With the "x" that makes 6,
  // and the second insertion brings it to 11.
  EXPECT_EQ(line->GetTextLength(), 6);
  // This message puts the code into the input line and does not send it.
  Send(sysbar_code::kFaceCodeToInput, reinterpret_cast<LmParam>(face));
  EXPECT_EQ(line->GetTextLength(), 11);
}

TEST_F(SystemBarTest, HeapTextsOfTheirEventsAreFreedAndPhrasesHideTheirList) {
  MakeApp();
  MakeBar();
  connection->chats.clear();
  // The receiver takes ownership, so the text must come from new[]. A string literal or a local
  // array must not be sent with these two codes.
  Send(sysbar_code::kSendText, reinterpret_cast<LmParam>(new char[3]{'h', 'i', 0}));  // freed by the bar (ASan)
  Send(sysbar_code::kAdvertUrl, reinterpret_cast<LmParam>(new char[2]{'u', 0}));
  // Exactly one chat line went out, so the advert address does not end up in the chat.
  EXPECT_EQ(connection->chats, std::vector<std::string>{"hi"});
  CInputBar* input = bar->GetInputBar();
  ASSERT_EQ(input->GetQuickPhrases().size(), 10u);
  CLmPopupMenu* list = input->GetPhraseList();
  ASSERT_NE(list, nullptr);
  Send(sysbar_code::kTogglePhrases);
  EXPECT_TRUE(list->IsShown());
  // Moves past the 2000 ms flood guard that "hi" has just started; otherwise the phrase would be
  // dropped.
  clock.Advance(5000);
  // The phrase item's click: the stored phrase and the list to hide.
  const EngineMessage& pick = list->GetItem(3)->GetClickMessage();
  EXPECT_EQ(pick.target, static_cast<int>(bar->GetId()));
  // Replays the item's stored message by hand. One message does both jobs: it sends the phrase and
  // hides the list named in its second parameter.
  Send(pick.code, pick.param1, pick.param2);
  EXPECT_EQ(connection->chats.back(), "晕，打错牌啦!");
  EXPECT_FALSE(list->IsShown());
  // The first parameter is the user's id itself, not a pointer, and it is passed on to the
  // connection unchanged.
  Send(sysbar_code::kUserInfo, 4321);
  EXPECT_EQ(connection->asked, std::vector<int>{4321});
  // The lists and dialogs reach the same link through the panel's environment.
  EXPECT_EQ(bar->GetPanelHost()->GetConnection(), connection.get());
}

TEST_F(SystemBarTest, EnterAndTheBarsButtonsSendThroughThePanel) {
  MakeApp();
  MakeBar();
  CInputBar* input = bar->GetInputBar();
  CLmInputBox* line = input->GetInputLine();
  connection->chats.clear();
  auto type = [&](const std::string& text) {
    for (char ch : text) {
      // Feeds one byte at a time, with 0 in the second place for a character of a single byte. The
      // helper therefore suits ASCII text, not two-byte characters.
      const unsigned char c[2] = {static_cast<unsigned char>(ch), 0};
      line->OnTextMessage(c);
    }
  };
  type("hello");
  line->OnKeyMessage(13, 0);  // Enter: the line goes out as a heap text, freed by the panel
  EXPECT_EQ(connection->chats, std::vector<std::string>{"hello"});
  EXPECT_EQ(line->GetTextLength(), 0);
  // Waits out the flood guard started by "hello".
  clock.Advance(2000);
  type("again");
  // The send button's click, as the pointer gives it.
  CLmPicture* send = input->GetSendButton()->GetPicture();
  // The send button needs the press and the click that follows. Both events lie at the centre of
  // its picture.
  f.Input(send, kInputLeftDown, static_cast<int>(send->GetX()), static_cast<int>(send->GetY()));
  f.Input(send, kInputLeftClick, static_cast<int>(send->GetX()), static_cast<int>(send->GetY()));
  EXPECT_EQ(connection->chats, (std::vector<std::string>{"hello", "again"}));
  // The quick-chat button opens the phrase list on the press itself, and a second press closes it.
  CLmPicture* quick = input->GetQuickChatButton()->GetPicture();
  // The press alone toggles the list here; no click event is sent.
  f.Input(quick, kInputLeftDown, static_cast<int>(quick->GetX()), static_cast<int>(quick->GetY()));
  EXPECT_TRUE(input->GetPhraseList()->IsShown());
  f.Input(quick, kInputLeftDown, static_cast<int>(quick->GetX()), static_cast<int>(quick->GetY()));
  EXPECT_FALSE(input->GetPhraseList()->IsShown());
}

TEST_F(SystemBarTest, InputBarPlacesItsButtonsAndRefusesTheTwentyFirst) {
  MakeApp(1 << 24, 0, false, 1 << 2);  // silver transfer allowed: five system buttons
  MakeBar({0, 0, 250, 600});
  CInputBar* input = bar->GetInputBar();
  // Five buttons are numbered from 0, so index 4 is the last one and index 5 gives null.
  ASSERT_NE(input->GetButton(4), nullptr);
  EXPECT_EQ(input->GetButton(5), nullptr);
  const int top = static_cast<int>(input->GetTop());
  for (int i = 0; i < 5; ++i) {
    // The first button begins 8 from the left edge, so its centre is 8 + 12 = 20. Each next one is
    // 24 + 10 = 34 further on, which puts the fifth at 156.
    EXPECT_EQ(input->GetButton(i)->GetX(), 20 + i * 34) << i;  // 24 wide, 10 apart
    EXPECT_EQ(input->GetButton(i)->GetY(), top + 6 + 10) << i;
  }
  // Input background B = 250 - 40 - 28 = 182 wide: centred at 0 + 91 + 10, top + 32 + 12.
  EXPECT_EQ(input->GetInputBackground()->GetX(), 101);
  EXPECT_EQ(input->GetInputBackground()->GetY(), top + 44);
  // Half the button's width of 40 and a margin of 10 from the right edge give 220.
  EXPECT_EQ(input->GetSendButton()->GetX(), 250 - 20 - 10);
  // The input background ends at 10 + 182 = 192. The button is 20 wide and lies inside that end, 1
  // pixel to the right: 192 - 10 + 1 = 183.
  EXPECT_EQ(input->GetQuickChatButton()->GetX(), 182 + 10 - 10 + 1);
  // Fills the remaining places with the same button, since a repeated entry is accepted. When the
  // table is full, AddButton returns 0 and adds nothing.
  for (int i = 5; i < CInputBar::kMaxButtons; ++i) EXPECT_EQ(input->AddButton(input->GetButton(0)), 1);
  EXPECT_EQ(input->AddButton(input->GetButton(0)), 0);
  // Clicking the face button's image opens and closes the face panel.
  auto* face = dynamic_cast<CLmButton*>(bar->FindChild(kFaceButtonName));
  ASSERT_NE(face, nullptr);
  // The button's checked state has to follow the panel: each toggle must change the two together,
  // or the button would show the wrong state.
  Send(sysbar_code::kToggleFace);
  ASSERT_NE(bar->GetChatBox()->GetFacePanel(), nullptr);
  EXPECT_TRUE(bar->GetChatBox()->GetFacePanel()->IsShown());
  EXPECT_TRUE(face->IsChecked());
  Send(sysbar_code::kToggleFace);
  EXPECT_FALSE(bar->GetChatBox()->GetFacePanel()->IsShown());
  EXPECT_FALSE(face->IsChecked());
}

TEST_F(SystemBarTest, QuickSilverPresetsAndTheirRoads) {
  MakeApp(1 << 24, 0, false, 1 << 2);
  // Fix5 is left out on purpose, so the set is incomplete and none of the values given here may be
  // used.
  dir.Write("users/777.dat", "[FIXDEPOSIT]\r\nFix0=900\r\nFix1=1000\r\nFix2=5000\r\nFix3=99999999999\r\nFix4=7\r\n");
  MakeBar();
  CInputBar* input = bar->GetInputBar();
  // Without Fix5 the six defaults hold, whatever the other keys say.
  const int defaults[] = {100, 200, 500, 1000, 10000, 30000};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(input->GetPreset(i), defaults[i]);
  dir.Write("users/777.dat", "[FIXDEPOSIT]\r\nFix0=900\r\nFix1=1000\r\nFix2=5000\r\nFix3=99999999999\r\nFix4=7\r\nFix5=1\r\n");
  // The file has changed since the bar was built, so pressing the button must read it again before
  // the panel is shown.
  Send(sysbar_code::kQuickDeposit);
  EXPECT_EQ(input->GetPreset(0), 900);
  // 99999999999 does not fit a 32-bit number. Only this preset becomes 0; its neighbours keep
  // their values.
  EXPECT_EQ(input->GetPreset(3), 0);  // out of range
  CSkinPopupMenu* panel = input->GetDepositPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->IsShown());
  // Left of its button's centre, from where the button's tooltip opens to the right; over the
  // system-layer panels the table keeps beside the chat (up to 11000).
  CLmObject* boxButton = bar->FindObjectByName(kSafeBoxButtonName);
  ASSERT_NE(boxButton, nullptr);
  EXPECT_LE(panel->GetRight(), boxButton->GetX());
  // The menu's body and its items are separate canvases, so both must be raised. Item 7 lies
  // behind the six presets, which are items 0 to 5.
  for (CLmObject* part : {panel->GetBody(), panel->GetItem(7)->GetBody()}) {
    EXPECT_EQ(part->GetLayer(), kLayerSystem);
    EXPECT_GT(part->GetZ(), 11000);
  }
  EXPECT_EQ(panel->GetItem(0)->GetText(), "900 两");
  Send(sysbar_code::kQuickDeposit);  // a second press hides it
  EXPECT_FALSE(panel->IsShown());
  bar->ReloadDepositPresets();
  // Reloading the presets updates the existing panel, so pointers to it stay valid.
  EXPECT_EQ(input->GetDepositPanel(), panel);  // built once

  EngineMessage m;
  auto pick = [&](int index) {
    // Sends the preset's index straight to the input bar, as a click on the item would. The amount
    // is looked up there.
    input->OnMessage(&MakeEngineMessage(m, 0, inputbar_code::kPresetPicked, index, 0));
  };
  // The target equals the 1000 the player holds, so nothing is moved and a message says so.
  pick(1);  // 1000 = the own silver
  ASSERT_EQ(app->boxes.size(), 1u);
  EXPECT_EQ(app->boxes.back(), "当前银子等于设定值。");
  EXPECT_TRUE(connection->deposits.empty());
  // A preset is the amount to be left at the table: 1000 - 900 = 100 goes into the box. The fake
  // connection does not alter the seat record, so the later picks still start from 1000.
  pick(0);  // 900: 100 into the safe box
  EXPECT_EQ(connection->deposits, std::vector<int>{100});
  EXPECT_NE(app->boxes.back().find("已经存入保险箱 100 两"), std::string::npos);
  pick(2);  // 5000: the challenge first, the take when the key dialog answers
  EXPECT_EQ(connection->challenges, 1);
  EXPECT_TRUE(connection->takes.empty());
  // The target must be remembered while the dialog is open, because the key's answer arrives later
  // as a message without an amount.
  EXPECT_EQ(input->GetPendingTarget(), 5000);
  ASSERT_NE(input->GetKeyDialog(), nullptr);
  EXPECT_TRUE(input->GetKeyDialog()->IsShown());
  // The room's silver prompt asks for 3000; the key answer then takes 2000, not the preset's 4000.
  input->OnMessage(&MakeEngineMessage(m, 0, inputbar_code::kQuickSetting, 3000, 0));
  input->OnMessage(&MakeEngineMessage(m, 0, inputbar_code::kKeyAnswered, 0, 0));
  ASSERT_EQ(connection->takes.size(), 1u);
  EXPECT_EQ(connection->takes[0].first, 2000);
  // A failed challenge request is no licence to take without a key; "no password" is.
  connection->challengeCode = 0;
  input->OnMessage(&MakeEngineMessage(m, 0, inputbar_code::kQuickSetting, 3000, 0));
  // The count stays at 1: with code 0 the take is given up, not carried out with an empty key.
  EXPECT_EQ(connection->takes.size(), 1u);
  connection->challengeCode = 60000;
  input->OnMessage(&MakeEngineMessage(m, 0, inputbar_code::kQuickSetting, 3000, 0));
  ASSERT_EQ(connection->takes.size(), 2u);
  // Code 60000 lets the take go ahead at once, with an empty answer and without waiting for the
  // dialog.
  EXPECT_EQ(connection->takes[1], (std::pair<int, std::string>{2000, ""}));

  // "保 险 箱" in the panel opens the safe box with the reply's balance; a failed query says so.
  input->OnMessage(&MakeEngineMessage(m, 0, inputbar_code::kOpenSafeBox, 0, 0));
  auto* box = dynamic_cast<CSafeBoxDlg*>(input->GetSafeBoxDialog());
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->IsShown());
  // Comes from word 1 of the connection's reply; the silver at the table comes from word 2.
  EXPECT_EQ(box->GetBalance(), 1000);
  EXPECT_EQ(box->GetTableSilver(), 300);
  // The dialog already exists from the first opening, so the failure is recognised by the message
  // box and not by a missing dialog.
  connection->boxOk = false;
  input->OnMessage(&MakeEngineMessage(m, 0, inputbar_code::kOpenSafeBox, 0, 0));
  EXPECT_EQ(app->boxes.back(), "保险箱打开失败。");
}

TEST_F(SystemBarTest, PresetsAreDisabledWhereSilverCannotMove) {
  MakeApp(1 << 24, 0, false, 0);  // room option bit 2 clear: no transfer, no safe-box button
  MakeBar();
  CInputBar* input = bar->GetInputBar();
  EXPECT_EQ(input->GetButton(4), nullptr);
  // Without the safe-box button there is nothing to press, so the steps are called directly. The
  // order counts: values first, then the panel made from them, then the refresh that enables or
  // disables its items.
  input->LoadDepositPresets();
  input->BuildQuickDepositPanel(100, 20);
  input->RefreshDepositPanel();
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(input->GetDepositPanel()->GetItem(i)->GetBody()->IsInputActive()) << i;
  // Item 7 moves no silver by itself, so it stays usable while the six presets are off.
  EXPECT_TRUE(input->GetDepositPanel()->GetItem(7)->GetBody()->IsInputActive());
}

TEST_F(SystemBarTest, WelcomeLineAndNoticesDrawAtTheirOwnSizes) {
  MakeApp(8);
  MakeBar();
  app->lines.clear();
  // Writes the welcome line again. The lines from building the bar were cleared before, so exactly
  // one is expected.
  bar->Refresh();
  ASSERT_EQ(app->lines.size(), 1u);
  EXPECT_EQ(app->lines[0], " 欢迎来到 <s=180,c=10715996,e=b>\r\n<> 您的位置：\r\n");
  CChatBox* box = bar->GetChatBox();
  box->AppendNotice("<size=200>N");
  // The notice gets close to the size it asks for, beyond the limit for chat. The same tag in the
  // chat line that follows is held at 40 or less.
  EXPECT_EQ(box->GetList()->GetLastNode()->height >= 100, true);
  box->AppendLine("<size=200>C");  // chat lines stay under the chat cap after a notice
  EXPECT_LE(box->GetList()->GetLastNode()->height, 40);
  // The limit belongs to the list that notices and chat lines share, so a notice must leave it at
  // the chat value. Otherwise the next player could write in huge letters.
  EXPECT_EQ(box->GetList()->GetMaxFontSize(), CChatBox::kChatFontCap);
}

// Takes the place of the screen and the hall: it records the calls and answers from the fields
// below, which a test may change between messages.
class RecordingServices : public CSystemBarServices {
 public:
  bool CaptureScreenToJpeg(const std::string& path, int quality) override {
    shots.push_back(path);
    EXPECT_EQ(quality, 75);
    // Creates a real file at the path. The second screenshot of the same second gets a different
    // name because this one exists.
    std::ofstream(path) << "jpeg";
    // The file is written even when failure is reported, so the bar has to trust the result and
    // not the file's presence.
    return capture;
  }
  bool SendTextToHall(CGameApp*, const std::string& text, int value) override {
    hall.push_back(text);
    EXPECT_EQ(value, 1);
    return true;
  }
  std::string GetAdviceHost(CGameApp*) override { return host; }
  std::vector<std::string> shots, hall;
  std::string host = "http://service.example/";
  bool capture = true;
};

TEST_F(SystemBarTest, ScreenshotsAreNamedByTimeKeptApartAndLinked) {
  MakeApp();
  MakeBar();
  RecordingServices services;
  bar->SetServices(&services);
  plat::LocalTime t;
  // Single digits throughout show the padding: year, month and day become 2026, 3, 03, and the
  // time 9, 05, 07. Month and hour stay as they are, while the day, minutes and seconds take two
  // digits.
  t.year = 2026, t.month = 3, t.day = 3, t.hour = 9, t.minute = 5, t.second = 7;
  clock.SetLocal(t);
  app->lines.clear();
  Send(sysbar_code::kScreenshot);
  Send(sysbar_code::kScreenshot);  // the same second
  const std::string folder = dir.Str() + "temp/";
  ASSERT_EQ(services.shots.size(), 2u);
  EXPECT_EQ(services.shots[0], folder + "zelk_777_2026303_90507.jpg");
  EXPECT_EQ(services.shots[1], folder + "zelk_777_2026303_90507_2.jpg");
  ASSERT_EQ(app->lines.size(), 2u);
  // The link leads to the folder, not to the picture, so both shots give the same text.
  EXPECT_EQ(app->lines[0], " <z=ov系统通知><c=255> 游戏截图已保存到<url_text=" + folder + ",临时目录><c=255>\r\n");
  services.capture = false;  // a shot that was not written says so, with no link
  Send(sysbar_code::kScreenshot);
  ASSERT_EQ(app->lines.size(), 3u);
  EXPECT_EQ(app->lines[2], " <z=ov系统通知><c=255> 游戏截图失败，没有保存。\r\n");

  Send(sysbar_code::kComplaint);
  // The host is joined to the page name directly, so its value has to end in a slash.
  EXPECT_EQ(services.hall, std::vector<std::string>{"http://service.example/advice.aspx?gameid=1"});
  services.host.clear();  // no host set: nothing to open, and the player is told
  Send(sysbar_code::kComplaint);
  // The count is still 1, so nothing was passed to the hall for the empty host.
  EXPECT_EQ(services.hall.size(), 1u);
  ASSERT_EQ(app->lines.size(), 4u);
  EXPECT_EQ(app->lines[3], " <z=ov系统通知><c=255> 投诉网页没有设置，无法打开。\r\n");
}

}  // namespace
