// The player details board: the wealth layout (rooms) and the rank layout (matches), where the
// board opens, how it fades, and the portrait lookup the other boards share.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmWidgetInput.h"
#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"
#include "frame/app/HallUtil.h"
#include "frame/app/RecordReader.h"
#include "frame/ui/AdvertBar.h"
#include "frame/ui/CanvasText.h"
#include "frame/ui/GameFrame.h"
#include "pexlib/PexLog.h"

namespace {

namespace code = gameframe_code;

constexpr const char* kFont = "宋体";
constexpr std::uint32_t kTransparent = 0xFF00FF;
constexpr std::uint32_t kNameColour = 0x38D8E6;
constexpr std::uint32_t kTextColour = 0xCDECD1;
constexpr std::uint32_t kWealthColour = 0x5BE8D6;

// Input codes of the board.

// The 211241 record; every field read lies before kRankFieldsEnd.
namespace rank {
// Byte offsets of the record's fields. The name fills 20 to 67, so the level starts at 68; the
// last int read starts at 124, which makes 128 the shortest record FillRankBoard accepts. kSize is
// the length OnPlayerClicked builds.
constexpr std::size_t kUserId = 0, kCharacter = 16, kName = 20, kNameSize = 48, kLevel = 68, kPoints = 72,
                      kNextPoints = 76, kWon = 80, kLost = 84, kDrawn = 88, kMatchWon = 116, kMatchLost = 120,
                      kMatchDrawn = 124;
constexpr std::size_t kFieldsEnd = 128, kSize = 160;
}  // namespace rank

std::string PlainText(std::string_view text) { return PlainCanvasText(text); }

// The caller must rule out a total of 0. With 1 of 3 the text is "33.33%".
std::string Percent(long long part, long long total) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f%%", static_cast<double>(part) * 100.0 / static_cast<double>(total));
  return text;
}

}  // namespace

std::string FormatWinRate(int wins, int losses, int draws) {
  // Draws count as games played: 3 wins, 1 loss and 1 draw give 60.00%. The cast comes before the
  // sum so that large counters do not overflow an int.
  const long long total = static_cast<long long>(wins) + losses + draws;
  // No games, no wins: "100%" would tell of a record nobody has played.
  return total == 0 ? std::string("0.00%") : Percent(wins, total);
}

// Disconnects are not added to the total, so the rate can pass 100%: 3 disconnects over 2 games
// give 150.00%.
std::string FormatDisconnectRate(int disconnects, int wins, int losses, int draws) {
  const long long total = static_cast<long long>(wins) + losses + draws;
  return total == 0 ? std::string("0.00%") : Percent(disconnects, total);
}

// ---- the board frame ----------------------------------------------------------------------

void CGameFrame::BuildBoardFrame(bool rankBoard) {
  const int id = static_cast<int>(GetId());
  // The canvas is made on first use and shared by both layouts; once it exists, a call adds what
  // is still absent and places the buttons.
  if (!playerBoard_) {
    const ImageRef back = GetResource("bit_playerdetail", 0);
    playerBoard_ = NewCanvas(std::max(1, back.width), std::max(1, back.height), kTransparent);
    if (!playerBoard_) return;
    playerBoard_->MakeSystemLayer();
    playerBoard_->SetZ(kZPlayerBoard);
    playerBoard_->SetDraggable(true);
    playerBoard_->SetInputActive(true);
    playerBoard_->AddHandler(kInputRightClick, id, code::kBoardClose, 0, 0);
  }
  // Hover messages are added with the first rank board and stay on the canvas afterwards;
  // FindHandler keeps the next rank board from adding them twice.
  if (rankBoard && !playerBoard_->FindHandler(kInputEnter)) {
    playerBoard_->AddHandler(kInputEnter, id, code::kBoardEntered, 0, 0);
    playerBoard_->AddHandler(kInputLeave, id, code::kBoardLeft, 0, 0);
  }
  auto button = [&](const char* image, int click) -> CLmButton* {
    auto* b = new CLmButton;
    RegisterObject(b);
    // An object the engine refused has no owner, so it is deleted here and the caller gets null.
    if (!b->IsRegistered()) {
      delete b;
      return nullptr;
    }
    EngineMessage message;
    b->Create(GetResource(image, 0), &MakeEngineMessage(message, id, click, 0, 0), 0, 0);
    b->SetSound(1, "SndTouchButton");
    b->SetSound(2, "SndHitButton");
    SetDrawZ(b, playerBoard_->GetZ() + 0.1);
    b->MakeSystemLayer();
    playerBoard_->AddChild(b, kLinkPart);
    b->Show();
    return b;
  };
  if (!boardBuilt_) {
    boardCloseButton_ = button("btn_redcrossEx", code::kBoardClose);
    boardShopButton_ = button("btn_buycharacter", code::kClothesShop);
    // Set even when a button could not be made, so creation is not tried again and the pointers
    // may stay null.
    boardBuilt_ = true;
  }
  PlaceBoardButtons(rankBoard);
}

void CGameFrame::PlaceBoardButtons(bool rankBoard) {
  if (!playerBoard_) return;
  // MoveTo takes centres. The rank layout has the shop button at left + 75, the wealth layout at
  // the middle of the board: edges at 500 and 900 give 700.
  const double left = playerBoard_->GetLeft(), top = playerBoard_->GetTop();
  if (boardCloseButton_)
    boardCloseButton_->MoveTo(playerBoard_->GetRight() - boardCloseButton_->GetWidth() / 2 - 10, top + 19);
  if (boardShopButton_)
    boardShopButton_->MoveTo(rankBoard ? left + 75 : (left + playerBoard_->GetRight()) / 2, top + 290);
  boardIsRank_ = rankBoard;
}

static void DrawBoardBack(CLmSceneObject* frame, CLmCanvas* board) {
  board->Clear();
  const ImageRef back = frame->GetResource("bit_playerdetail", 0);
  if (back.image) board->DrawImage(&back, 0, 0, back.width, back.height, 0, 1.0);
}

void CGameFrame::FillRankBoard(const std::uint8_t* record, std::size_t length) {
  // A short record is dropped before the ids or the canvas change, so the board keeps its previous
  // player.
  if (!record || length < rank::kFieldsEnd) {
    PexLog("player board: user information record dropped (%u bytes)", static_cast<unsigned>(length));
    return;
  }
  const RecordReader in(record, length);
  boardUserId_ = in.Int(rank::kUserId);
  boardClothesId_ = in.Int(rank::kCharacter);
  BuildBoardFrame(true);
  if (!playerBoard_) return;
  CLmCanvas* board = playerBoard_;
  DrawBoardBack(this, board);
  // Size type 3 selects the 135 x 270 file, the size drawn below. An empty name means that neither
  // the character nor character 0 has a picture, and the space stays blank.
  const std::string portrait = GetPortraitImage(boardClothesId_, 3);
  if (!portrait.empty()) {
    const ImageRef ref = GetResource(portrait.c_str(), 0);
    if (ref.image) board->DrawImage(&ref, 10, 10, 135, 270, 0, 1.0);
  }
  // The canvas reads <c=...> as colour markup, so signs in the player's name are escaped before
  // drawing.
  const std::string name = PlainText(in.Text(rank::kName, rank::kNameSize));
  board->SetFont(14, 700, kFont);
  board->SetPen(kNameColour, 1.0);
  board->DrawTextCentred(190, 45, name.c_str());

  board->SetFont(12, 400, kFont);
  board->SetPen(kTextColour, 1.0);
  auto line = [&](int y, const char* label, const std::string& value) {
    board->DrawText(155, y, label);
    if (!value.empty()) board->DrawText(205, y, value.c_str());
  };
  line(70, "段位", {});
  const ImageRef duan = GetResource("bit_Duan", in.Int(rank::kLevel));
  if (duan.image) board->DrawImage(&duan, 205, 65, duan.width, duan.height, 0, 1.0);
  char text[128];
  std::snprintf(text, sizeof text, "%d/%d", in.Int(rank::kPoints), in.Int(rank::kNextPoints));
  line(100, "段位分", text);
  const int won = in.Int(rank::kWon), lost = in.Int(rank::kLost),
            drawn = in.Int(rank::kDrawn);
  line(130, "赢", std::to_string(won));
  line(150, "输", std::to_string(lost));
  line(170, "和", std::to_string(drawn));
  line(190, "胜率", FormatWinRate(won, lost, drawn));
  // Each <c=%d> takes a colour and the %d after it a count, so the arguments must stay in colour,
  // count pairs.
  std::snprintf(text, sizeof text, "<c=%d>%d胜<c=%d>%d负<c=%d>%d平", 255, in.Int(rank::kMatchWon), 65280,
                in.Int(rank::kMatchLost), 1892862, in.Int(rank::kMatchDrawn));
  line(220, "本场", text);
  board->Invalidate();
}

void CGameFrame::FillWealthBoard(const UserRecord& user) {
  namespace u = user_field;
  boardUserId_ = user.Int(u::kUserId);
  boardClothesId_ = user.Int(u::kPortrait);
  BuildBoardFrame(false);
  if (!playerBoard_) return;
  CLmCanvas* board = playerBoard_;
  DrawBoardBack(this, board);
  const std::string name = PlainText(user.Text(u::kName, u::kNameSize));
  board->SetFont(14, 700, kFont);
  board->SetPen(kNameColour, 1.0);
  board->DrawTextCentred(195, 46, name.c_str());

  board->SetFont(12, 400, kFont);
  char silver[96], wealth[96], score[96], level[96], text[96];
  char title[64] = {};
  frame::GetWealthTitle(user.Int(u::kSilver), title, sizeof title);
  std::snprintf(silver, sizeof silver, "   银 子 ： %d 两", user.Int(u::kSilver));
  std::snprintf(wealth, sizeof wealth, "财富等级 ： %s", PlainText(title).c_str());
  std::snprintf(score, sizeof score, "   积 分 ： %d", user.Int(u::kScore));
  std::snprintf(level, sizeof level, "   级 别 ： %s", PlainText(user.Text(u::kLevelName, u::kLevelNameSize)).c_str());
  CGameApp* app = GetApp();
  // This room option puts silver and the wealth title first; otherwise score and level lead. The
  // first two rows get the highlight colour, so the swap moves the emphasis as well.
  const bool silverRoom = app && app->TestRoomOptionBit2();
  const char* first[4] = {score, level, silver, wealth};
  if (silverRoom) {
    first[0] = silver;
    first[1] = wealth;
    first[2] = score;
    first[3] = level;
  }
  int y = 70;
  // Rows at 70, 88, 106 and 124; the fixed rows below go on from 142 with the same step of 18.
  for (int i = 0; i < 4; ++i, y += 18) {
    board->SetPen(i < 2 ? kWealthColour : kTextColour, 1.0);
    board->DrawText(145, y, first[i]);
  }
  board->SetPen(kTextColour, 1.0);
  const int won = user.Int(u::kWon), lost = user.Int(u::kLost), drawn = user.Int(u::kDrawn);
  std::snprintf(text, sizeof text, "   经 验 ： %d", user.Int(u::kPlayMinutes));
  board->DrawText(145, 142, text);
  std::snprintf(text, sizeof text, "断 线 率 ： %s",
                FormatDisconnectRate(user.Int(u::kDisconnects), won, lost, drawn).c_str());
  board->DrawText(145, 160, text);
  std::snprintf(text, sizeof text, "   网 速 ： %d", user.Int(u::kNetSpeed));
  board->DrawText(145, 178, text);
  std::snprintf(text, sizeof text, "   赢 局 ： %d", won);
  board->DrawText(145, 196, text);
  std::snprintf(text, sizeof text, "   输 局 ： %d", lost);
  board->DrawText(145, 214, text);
  std::snprintf(text, sizeof text, "   和 局 ： %d", drawn);
  board->DrawText(145, 232, text);
  std::snprintf(text, sizeof text, "   胜 率 ： %s", FormatWinRate(won, lost, drawn).c_str());
  board->DrawText(145, 250, text);

  const std::string portrait = GetPortraitImage(boardClothesId_, 3);
  if (!portrait.empty()) {
    const ImageRef ref = GetResource(portrait.c_str(), 0);
    if (ref.image) board->DrawImage(&ref, 10, 10, 135, 270, 0, 1.0);
  }
  board->Invalidate();
}

// ---- placing and hiding -------------------------------------------------------------------

void CGameFrame::ShowPlayerBoard(int userId, int x, int y) {
  (void)userId;
  if (!playerBoard_) return;
  const LmRect r = MainGameRect();
  const double bw = playerBoard_->GetWidth(), bh = playerBoard_->GetHeight();
  // The board opens towards the middle of the game area. For an area from 0 to 800, a board 300
  // wide and a click at x 600, the centre is 450 and the board spans 300 to 600.
  double cx = x > (r.left + r.right) / 2 ? x - bw / 2 : x + bw / 2;
  double cy = y > (r.top + r.bottom) / 2 ? y - bh / 2 : y + bh / 2;
  const int m = std::max(0, GetResource("PlayerBoardSmall", 0).height);
  // The bottom limit comes before the top one, so in an area too low for the board the top edge
  // wins. Both keep a margin of m.
  cy = std::min(cy, r.bottom - bh / 2 - m);
  cy = std::max(cy, r.top + bh / 2 + m);
  cx = std::max(cx, r.left + bw / 2 + m);
  // The advert page is a window above all we draw: a board under it loses its lines. Kept clear
  // even while the history tab is up, as the bar turns back to the page by itself.
  if (auto* advert = dynamic_cast<CAdvertBar*>(FindObjectByName(kAdvertBarObjectName));
      advert && advert->HasPageWindow()) {
    const LmRect page = advert->GetPageRect();
    const bool overlaps = cx - bw / 2 < page.right && cx + bw / 2 > page.left && cy - bh / 2 < page.bottom &&
                          cy + bh / 2 > page.top;
    // Moves the board left until its right edge meets the page, but its left edge no further than
    // 0. With a width of 300, a page at 700 gives centre 550 and a page at 200 gives 150.
    if (overlaps) cx = std::max(page.left - bw / 2, bw / 2);
  }
  // HidePlayerBoard may have a fade running that ends in kEvHide; without this cancel it would
  // hide the board just shown. SetAlpha below undoes a half finished fade.
  CancelObjectEvents(playerBoard_->GetId());
  playerBoard_->SetZ(kZPlayerBoard);
  playerBoard_->Show();
  playerBoard_->SetAlpha(1.0);
  playerBoard_->MoveTo(cx, cy);
  playerBoard_->Invalidate();
}

void CGameFrame::ShowPlayerBoardBesideList(int userId, int pinned) {
  (void)userId;
  if (!playerBoard_) return;
  // While this is non-zero, OnBoardMessage ignores the enter and leave codes, so moving the
  // pointer off does not fade the board.
  boardPinned_ = pinned;
  const LmRect r = MainGameRect();
  const double bw = playerBoard_->GetWidth(), bh = playerBoard_->GetHeight();
  CancelObjectEvents(playerBoard_->GetId());
  playerBoard_->SetZ(kZPlayerBoard);
  playerBoard_->Show();
  playerBoard_->SetAlpha(1.0);
  // The fallback is a third down the game area. With a user list the board's top lines up with the
  // list's top, unless that would push it past the area's bottom.
  double cy = r.top + (r.bottom - r.top) / 3.0;
  if (CLmObject* list = FindObjectByName("UserListBar")) cy = std::min(list->GetTop() + bh / 2, r.bottom - bh / 2);
  playerBoard_->MoveTo(r.right - bw / 2, cy);
  playerBoard_->Invalidate();
}

void CGameFrame::HidePlayerBoard(int userId) {
  // A message about another player than the one shown is ignored, so a late leave from one seat
  // does not close the board opened for the next.
  if (!playerBoard_ || userId != boardUserId_) return;
  CancelObjectEvents(playerBoard_->GetId());
  EngineMessage done;
  MakeEngineMessage(done, static_cast<int>(playerBoard_->GetId()), kEvHide, 0, 0);
  // The board is not hidden here: the fade carries `done`, which sends kEvHide to the board at its
  // end.
  ActFadeTo(playerBoard_, -0.2, 0.0, static_cast<std::uint32_t>(GetMinActionPeriod()), &done);
}

void CGameFrame::OnBoardMessage(const EngineMessage& message) {
  if (!playerBoard_) return;
  switch (message.code) {
    case code::kSeatLeft: {
      // The seat boards send this on a right press without an input state: read the current one.
      const InputState* in = WidgetInputOf(&message);
      const InputState now = in ? *in : CurrentWidgetInput(this);
      // With the pointer already on the board it stays open, so its buttons can be reached.
      if (now.hovered != 0 && static_cast<std::uint32_t>(now.hovered) == playerBoard_->GetId()) return;
      HidePlayerBoard(static_cast<int>(message.param1));
      return;
    }
    case code::kBoardEntered:
      if (boardPinned_) return;
      CancelObjectEvents(playerBoard_->GetId());
      playerBoard_->Show();
      ActFadeTo(playerBoard_, 0.2, 1.0, static_cast<std::uint32_t>(GetMinActionPeriod()), nullptr);
      return;
    case code::kBoardLeft: {
      if (boardPinned_) return;
      const InputState* in = WidgetInputOf(&message);
      const InputState now = in ? *in : CurrentWidgetInput(this);
      // The position decides, not the message alone: a pointer still within the board keeps it
      // open.
      if (playerBoard_->HitTest(now.x, now.y)) return;
      HidePlayerBoard(boardUserId_);
      return;
    }
    case code::kBoardClose:
      // Unpins as well, so that the next board opened at a seat fades on leave again;
      // ShowPlayerBoard itself does not touch the flag.
      boardPinned_ = 0;
      CancelObjectEvents(playerBoard_->GetId());
      playerBoard_->Hide();
      playerBoard_->Invalidate();
      return;
    default:
      return;
  }
}

// ---- who is shown -------------------------------------------------------------------------

void CGameFrame::OnPlayerClicked(int userId, int x, int y) {
  CGameApp* app = GetApp();
  if (!app) return;
  // In rooms of this kind a player who is not looking on may open no board but their own.
  if (app->TestRoomKindBit3() && !app->IsLookOn() && userId != app->GetUserID()) return;
  if (!app->IsMatchMode()) {
    (void)x;
    (void)y;
    ShowPlayerInfo(userId, 1);
    return;
  }
  const TablePlayerRecord* player = app->FindTablePlayerRecord(userId);
  if (!player) {
    // -1 stands for nobody: RefreshPlayerBoard then asks for nothing, and OpenClothesShop refuses
    // a negative id.
    boardUserId_ = boardClothesId_ = -1;
    if (playerBoard_) {
      playerBoard_->Hide();
      playerBoard_->Invalidate();
    }
    return;
  }
  namespace t = tp_field;
  // The table's record is rewritten in the layout of the server's reply, so FillRankBoard can draw
  // both.
  RawRecord<rank::kSize> record;
  record.SetInt(rank::kUserId, player->Int(t::kUserId));
  record.SetInt(rank::kCharacter, player->Int(t::kPortrait));
  // One copy spans both names: the distance from the first to the second plus 16 bytes of the
  // second.
  record.CopyBytes(rank::kName, *player, t::kName, t::kSecondName - t::kName + 16);
  record.SetInt(rank::kLevel, player->Int(t::kRankTier));
  record.SetInt(rank::kPoints, player->Int(t::kRankPoints));
  record.SetInt(rank::kNextPoints, player->Int(t::kNextTierPoints));
  record.SetInt(rank::kWon, player->Int(t::kWon));
  record.SetInt(rank::kLost, player->Int(t::kLost));
  record.SetInt(rank::kDrawn, player->Int(t::kDrawn));
  record.SetInt(rank::kMatchWon, player->Int(t::kWon));
  record.SetInt(rank::kMatchLost, player->Int(t::kLost));
  record.SetInt(rank::kMatchDrawn, player->Int(t::kDrawn));
  FillRankBoard(record.bytes.data(), record.bytes.size());
  // Nobody else shows it in a match (the hall does so only for rooms): open it at the seat.
  ShowPlayerBoard(player->Int(t::kUserId), x, y);
}

// Offline the application's own record fills the board, which opens at the pointer. Otherwise the
// request is handed to the hall and this call draws nothing.
void CGameFrame::ShowPlayerInfo(int userId, int hideFirst) {
  CGameApp* app = GetApp();
  if (!app) return;
  if (app->IsOffline()) {
    const UserRecord* user = app->FindUserRecord(userId);
    if (!user) return;
    FillWealthBoard(*user);
    const InputState now = CurrentWidgetInput(this);
    ShowPlayerBoard(userId, now.x, now.y);
    return;
  }
  // Takes the old player's data away while the request runs; RefreshPlayerBoard passes 0 so that
  // the visible board does not blink.
  if (hideFirst && playerBoard_) {
    playerBoard_->Hide();
    playerBoard_->Invalidate();
  }
  if (host_) host_->PostHallShowUser(userId);
}

void CGameFrame::RefreshPlayerBoard() {
  if (playerBoard_ && playerBoard_->IsShown() && boardUserId_ >= 0) ShowPlayerInfo(boardUserId_, 0);
}

void CGameFrame::RequestUserInfo() {
  if (!playerBoard_ || !playerBoard_->IsShown()) return;
  if (CGameConnection* connection = GetConnection()) connection->RequestUserInfo(boardUserId_);
}

void CGameFrame::OnUserInfoReply(const std::uint8_t* record, std::size_t length) {
  // Tested here as well as in FillRankBoard, since a dropped record must not open and pin the
  // board below.
  if (!record || length < rank::kFieldsEnd) {
    PexLog("player board: user information record dropped (%u bytes)", static_cast<unsigned>(length));
    return;
  }
  FillRankBoard(record, length);
  ShowPlayerBoardBesideList(ReadInt(record, length, rank::kUserId), 1);
}

void CGameFrame::OpenClothesShop(int clothesId) {
  if (clothesId < 0 || !host_) return;
  char query[32];
  // Goes onto the end of the page address, so id 12 adds "?clothesid=12"; the configured page must
  // not carry a query of its own.
  std::snprintf(query, sizeof query, "?clothesid=%d", clothesId);
  const std::string page = host_->GetClothesShopUrl();
  if (page.empty()) {
    PexLog("player board: no clothes-shop page ([Service] ClothesShop)");
    TellNoPage("没有可以打开的商城网页。");
    return;
  }
  const std::string url = page + query;
  CGameApp* app = GetApp();
  if (app && app->IsOffline()) {
    host_->OpenUrl(url);
  } else {
    host_->SendTextToHall(url, 1);
  }
}

std::string CGameFrame::GetPortraitImage(int character, int sizeType) {
  // Two rounds at most: the character asked for, then character 0. Character 57 in type 1 tries
  // the resource Character57Type1, then its 32x32.png, then the same two for character 0.
  for (int guard = 0; guard < 2; ++guard) {
    char name[64];
    std::snprintf(name, sizeof name, "Character%dType%d", character, sizeType);
    // A file added below is registered under this name, so later calls can end here without
    // touching the disk.
    if (GetResource(name, 0).image) return name;
    if (CGameApp* app = GetApp()) {
      const char* file = sizeType == 1 ? "32x32.png" : sizeType == 2 ? "48x48.png" : "135x270.png";
      const std::string path = app->GetCharacterDir(character) + file;
      // With an error code, a path that cannot be examined counts as no file instead of throwing.
      std::error_code error;
      if (std::filesystem::is_regular_file(path, error)) {
        AddResourceFile(path.c_str(), name);
        return name;
      }
    }
    if (character == 0) break;
    character = 0;
  }
  return {};
}
