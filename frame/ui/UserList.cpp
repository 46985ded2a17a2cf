/*
 * Shows the people at a table as a scrollable grid: a bar holds the columns, header and scroll
 * bars, and a panel inside it draws the rows on one canvas larger than the visible area.
 * RebuildRows copies the app's seat and watcher records into the panel, sizes and places it, then
 * draws. Pointer input returns as message codes, is turned into a row index and stored as the
 * selection that the row menu and its actions read later. Scrolling moves the panel under a fixed
 * clip rectangle. CreateParts has to run first, since Layout, RebuildRows and OnScrollValue do
 * nothing without a panel.
 */
#include "frame/ui/UserList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/objects/InputState.h"
#include "engine/objects/LmCanvas.h"
#include "frame/app/ChatMarkup.h"
#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"
#include "frame/app/HallUtil.h"
#include "frame/ui/ChatRichEdit.h"
#include "frame/ui/PanelHost.h"
#include "frame/ui/SkinPopupMenu.h"
#include "frame/ui/SkinScrollBar.h"
#include "pexlib/PexShortenText.h"
#include "platform/core/Gbk.h"

namespace {

constexpr char kFont[] = "宋体";
constexpr int kMenuWidth = 162;
constexpr int kMenuItemHeight = 30;
// Room kept free at a cell's right end, so that a cut text does not touch the next one.
constexpr int kCellGap = 3;

std::string Shorten(const std::string& text, std::size_t size) {
  // The stack buffer limits the result to 32 bytes with its terminator, whatever size is asked
  // for. It starts zeroed, so the returned string is empty if nothing is written.
  char buffer[32] = {};
  ShortenText(text.c_str(), buffer, std::min(size, sizeof buffer));
  return buffer;
}

int Id(CLmObject* o) { return o ? static_cast<int>(o->GetId()) : 0; }

using plat::Format;

}  // namespace

// ---- CUserListPanel ----

CUserListPanel::CUserListPanel(CGameApp* app, CPanelHost* host) : app_(app), host_(host) {}

// Callers use the reference without a null test; a panel built without a host gets the null host
// instead.
CPanelHost& CUserListPanel::Host() const { return host_ ? *host_ : NullPanelHost(); }

void CUserListPanel::Create(int width, int height) {
  // Both sides stay at 1 or more, so the canvas is not created with an empty or negative size.
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  // Calls the base version, because the panel's own SetSize would also try to redraw rows, and
  // there is no canvas yet.
  CLmControl::SetSize(width_, height_);
  canvas_ = NewCanvas(width_, height_, 0xFF00FF);
  if (!canvas_) return;
  SetBody(canvas_, kLinkPart);
  // The handlers are addressed by object id, so the panel has to be registered before Create;
  // CUserListBar::CreateParts does it in that order.
  const int id = Id(this);
  canvas_->AddHandler(kInputLeftDown, id, userlist_code::kLeftDown, 0, 0);
  canvas_->AddHandler(kInputRightDown, id, userlist_code::kRightDown, 0, 0);
  canvas_->AddHandler(kInputMove, id, userlist_code::kPointerMoved, 0, 0);
  canvas_->AddHandler(kInputLeave, id, userlist_code::kPointerLeft, 0, 0);
  SetRootFlag(true);
}

// Builds the row menu once; a second call finds menu_ set and leaves it alone.
void CUserListPanel::CreatePopupMenu() {
  if (menu_) return;
  menu_ = new CSkinPopupMenu;
  RegisterObject(menu_);
  // An unregistered menu is deleted here and menu_ goes back to null, which makes ShowPopupMenu
  // return at once.
  if (!menu_->IsRegistered()) {
    delete menu_;
    menu_ = nullptr;
    return;
  }
  menu_->Create(kMenuWidth, kMenuItemHeight, 12, 0xF0F0F0);
  menu_->SetRootFlag(true);
  menu_->MakeSystemLayer();  // its items follow as they are added
  menu_->SetZ(kZSidePopup);
  struct Item {
    const char* caption;
    int code;
    int action;
    bool separator;
  };
  // The order matters: ShowPopupMenu reaches the items by position. 0 is the name with its
  // portrait, 2 to 4 are silver, score and level, 5 is the watch switch, 6 the call and 7 the
  // copy. The empty captions are filled in at each showing, so moving an entry means changing
  // those indexes too.
  static const Item items[] = {
      {"", userlist_code::kInfoItem, 0, true},          {"查看详细", userlist_code::kDetails, 1, true},
      {"", userlist_code::kInfoItem, 0, false},         {"", userlist_code::kInfoItem, 0, false},
      {"", userlist_code::kInfoItem, 0, true},          {"允许旁观看牌", userlist_code::kWatchCards, 1, false},
      {"呼叫玩家", userlist_code::kCallPlayer, 1, false}, {"复制玩家名", userlist_code::kCopyName, 1, false},
  };
  for (const Item& item : items) {
    EngineMessage click;
    // A click comes back to this panel's OnMessage under the item's own code.
    MakeEngineMessage(click, Id(this), item.code, 0, 0);
    menu_->AddItem(item.caption, &click, 0, 0, item.action);
    // Marks the item added last, so it has to follow its AddItem directly.
    if (item.separator) menu_->MarkLastItem();
  }
  menu_->Hide();
  selected_ = -1;
}

// Stores the index unchecked; OnMessage tests it before calling. The menu actions arrive as later
// messages and find their player through selected_.
void CUserListPanel::SelectRow(int index) {
  selected_ = index;
  PlaySound("SndSelectBlock", 1, nullptr);
}

// Hides the menu when show is 0; otherwise places it and refills it from selected_, so SelectRow
// has to come first. Negative coordinates mean that no pointer position is known.
void CUserListPanel::ShowPopupMenu(int show, int x, int y) {
  if (!menu_) return;
  if (!show) {
    menu_->Hide();
    return;
  }
  menu_->SetFocusObject(menu_->GetId());
  const double mw = menu_->GetWidth(), mh = menu_->GetHeight();
  double cx, cy;
  if (x >= 0 && y >= 0) {
    // MoveTo takes the centre, so half the size is added to put the corner just past the pointer.
    // With x = 200 and a width of 162 the centre is 200 + 81 + 1 = 282 and the left edge 201.
    cx = x + (static_cast<int>(mw) + 1) / 2 + 1;
    cy = y + (static_cast<int>(mh) + 1) / 2 + 1;
    if (CLmObject* panel = FindObjectByName("SubSystem")) {
      const double right = panel->GetRight(), bottom = panel->GetBottom();
      // Pulls the menu back when it would pass the right or bottom edge of the side panel. With
      // right = 800, a width of 162 and cx = 760, the edge would be at 841, so cx becomes 719. An
      // edge of 0 or less is not used as a limit.
      if (right > 0 && cx + mw / 2 > right) cx = right - mw / 2;
      if (bottom > 0 && cy + mh / 2 > bottom) cy = bottom - mh / 2;
    }
  } else {
    // Without a pointer position the menu sits at the panel's top, 10 pixels in from its right
    // edge.
    cx = GetRight() - 10 - mw / 2;
    cy = GetTop() + mh / 2;
  }
  menu_->MoveTo(cx, cy);
  menu_->Show();

  // The row is null when the selection was reset by ClearRows. The user id is then 0, the info
  // lines show empty or zero values, and both player actions end up disabled.
  const UserListRow* row = GetRow(selected_);
  const int uid = row ? row->user.Int(user_field::kUserId) : 0;
  if (CSkinMenuItem* item = menu_->GetItem(0)) {
    ImageRef icon{};
    if (row) {
      icon = GetResource(Host().GetPortraitImage(row->user.Int(user_field::kPortrait), 1).c_str(), 0);
      // Skips the first pixel row and keeps at most 30: a portrait 32 high gives 30 rows, one 25
      // high gives 24. An image one pixel high is left as it is, since the cut would leave
      // nothing.
      if (icon.image && icon.height > 1) {  // pixel rows 1-30
        icon.sourceY += 1;
        icon.height = std::min(icon.height - 1, 30);
      }
    }
    item->SetIcon(icon);
    item->SetText(GetRowName(selected_).c_str());
  }
  if (CSkinMenuItem* item = menu_->GetItem(2)) item->SetText(Format("银子：%d两", GetRowSilver(selected_)).c_str());
  if (CSkinMenuItem* item = menu_->GetItem(3)) item->SetText(Format("积分：%d分", GetRowScore(selected_)).c_str());
  if (CSkinMenuItem* item = menu_->GetItem(4)) item->SetText(("级别：" + GetRowLevel(selected_)).c_str());

  // These stay false for an unknown user or when the player is himself watching, so the items are
  // disabled unless a rule below turns them on.
  bool canCall = false, canWatch = false, allowed = false;
  if (app_ && uid > 0) {
    const int own = app_->GetUserID();
    const bool ownWatcher = app_->IsLookOn() != 0;
    const UserRecord* user = app_->FindUserRecord(uid);
    const bool isWatcher = app_->IsWatcher(uid) != 0;
    // A watcher's record carries the chair he watches, so someone watching the player has the
    // player's own chair number. That is why isWatcher is tested before the chairs are compared.
    if (!ownWatcher && user && uid != own)
      canCall = isWatcher || user->Int(user_field::kChair) != app_->GetChairNo();
    // Card viewing can be switched only during a game, and only for a watcher sitting behind the
    // player's own chair.
    if (!ownWatcher && app_->IsGamePlaying() && isWatcher && user &&
        user->Int(user_field::kChair) == app_->GetChairNo()) {
      canWatch = true;
      allowed = IsWatchAllowed(uid);
    }
  }
  if (CSkinMenuItem* item = menu_->GetItem(5)) {
    // The caption names what a click will do, not the present state: a watcher who may see the
    // cards gets the text for forbidding it.
    item->SetText(allowed ? "禁止旁观看牌" : "允许旁观看牌");
    item->SetEnabled(canWatch);
  }
  if (CSkinMenuItem* item = menu_->GetItem(6)) item->SetEnabled(canCall);
  if (CSkinMenuItem* item = menu_->GetItem(7)) item->Redraw(0);
}

void CUserListPanel::ClearRows() {
  rows_.clear();
  // Both are positions in rows_ and would point at the wrong row, or past the end, once the rows
  // are replaced.
  selected_ = hover_ = -1;
}

// Keeps the pointer, not a copy, so the vector has to outlive its use here. The bar passes its own
// columns_, and columns added later show at the next drawing.
void CUserListPanel::SetColumns(const std::vector<UserListColumn>* columns) { columns_ = columns; }

// Returns the new number of rows, which is one more than the index of the row just added.
int CUserListPanel::AddRow(const UserListRow& row) {
  rows_.push_back(row);
  return GetRowCount();
}

void CUserListPanel::DrawAllRows() {
  if (!canvas_) return;
  canvas_->Clear();
  for (int i = 0; i < GetRowCount(); ++i) DrawRow(i);
}

int CUserListPanel::GetRowHeight() {
  const ImageRef block = GetResource("UserListBlock", 0);
  // The fallback of 1 keeps RowAtPoint from dividing by zero when the block image has no height.
  return block.height > 0 ? block.height : 1;
}

// Gives the text for one cell, with no drawing. kColumnEmpty and unknown kinds reach the default
// and give an empty string.
std::string CUserListPanel::CellText(const UserListRow& row, int kind) {
  const UserRecord& u = row.user;
  switch (kind) {
    case kColumnName: return u.Text(user_field::kName, user_field::kNameSize);
    case kColumnScore: return Format("%d", u.Int(user_field::kScore));
    case kColumnSilver: return Format("%d", u.Int(user_field::kSilver));
    case kColumnLevel: return Shorten(u.Text(user_field::kLevelName, user_field::kLevelNameSize), 10);
    case kColumnWealth: {
      char title[64] = {};
      frame::GetWealthTitle(u.Int(user_field::kSilver), title, sizeof title);
      return Shorten(title, 10);
    }
    case kColumnWatched:
      // For a watcher the chair field names the seat being watched, so the cell shows that seat's
      // player; seated players get an empty cell.
      if (!u.Int(user_field::kWatching) || !app_) return {};
      return Shorten(app_->GetPlayerNameBySeat(u.Int(user_field::kChair)), 10);
    case kColumnSecondName: return Shorten(u.Text(user_field::kSecondName, user_field::kSecondNameSize), 12);
    case kColumnSex: {
      const int sex = u.Int(user_field::kSex);
      return sex == 0 ? "帅哥" : sex == 1 ? "美女" : "";
    }
    default: return {};
  }
}

// Redraws one horizontal band of the canvas, so a hover change does not need the whole table. With
// rows 32 high, row 3 covers y 96 up to 128.
void CUserListPanel::DrawRow(int index) {
  if (!ValidRow(index) || !canvas_) return;
  const UserListRow& row = rows_[static_cast<std::size_t>(index)];
  const int h = GetRowHeight(), y = index * h;
  canvas_->FillRect(0, y, width_, y + h);
  const std::uint32_t textColour = app_ ? app_->GetPlayerViewTextColor() : 0;
  canvas_->SetPen(textColour, 1.0);
  // Frame 0 is the highlighted block. Otherwise the stripe picks between the two plain ones:
  // stripe 1 gives frame 2 and stripe 2 gives frame 1.
  const int frame = row.selected || row.hover ? 0 : (row.stripe % 2) + 1;
  const ImageRef block = GetResource("UserListBlock", frame);
  canvas_->DrawImage(&block, 0, y, width_, h, 0, 1.0);
  const int uid = row.user.Int(user_field::kUserId);
  // A filler row has user id 0 and ends here with just its striped background.
  if (uid < 1) return;
  const bool own = app_ && uid == app_->GetUserID();
  // The player's own row is set in bold.
  canvas_->SetFont(12, own ? 700 : 400, kFont);
  canvas_->SetPen(textColour, 1.0);
  if (!columns_) return;
  int x = 0;
  // x advances by the column widths just as in DrawHeader, which keeps the cells under their
  // captions.
  for (const UserListColumn& column : *columns_) {
    if (column.kind == kColumnName) {
      if (row.user.Int(user_field::kWatching)) {
        const ImageRef mark = GetResource("bit_LookOn", 0);
        // Centres the mark in a box 32 wide and 30 high, the size a portrait takes. A mark 20 wide
        // starts (32 - 20) / 2 = 6 pixels into the box.
        canvas_->DrawImage(&mark, x + 1 + (32 - mark.width) / 2, y + 3 + (30 - mark.height) / 2, mark.width,
                           mark.height, 0, 1.0);
      } else {
        ImageRef portrait =
            GetResource(Host().GetPortraitImage(row.user.Int(user_field::kPortrait), 1).c_str(), 0);
        if (portrait.image) {
          portrait.height = std::min(portrait.height, 30);
          canvas_->DrawImage(&portrait, x + 1, y + 1, 32, 30, 0, 1.0);
        }
      }
      // The canvas reads tags: a name is drawn as the text it is, and cut to its column.
      const std::string name = PlainCanvasText(CellText(row, kColumnName));
      // The text starts to the right of the picture box. A column 120 wide leaves 120 - 34 - 3 =
      // 83 pixels for the name.
      canvas_->DrawText(x + 34, y + 12, canvas_->FitText(name.c_str(), column.width - 34 - kCellGap).c_str());
    } else {
      const std::string text = CellText(row, column.kind);
      const std::string fitted = canvas_->FitText(text.c_str(), column.width - 4 - kCellGap);
      if (!fitted.empty()) canvas_->DrawText(x + 4, y + 12, fitted.c_str());
    }
    x += column.width;
  }
}

void CUserListPanel::SetSize(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  CLmControl::SetSize(width_, height_);
  if (canvas_) {
    canvas_->Resize(width_, height_);
    canvas_->SetSize(width_, height_);
  }
  // The rows are drawn again because their blocks are stretched to width_. RebuildRows therefore
  // adds its rows before calling SetSize.
  DrawAllRows();
}

// Takes the same coordinates as GetLeft and GetTop and gives -1 outside the visible rows.
// Scrolling needs no extra offset, because it changes GetTop: with the top at 68, rows 32 high and
// y = 140, the result is 72 / 32 = 2.
int CUserListPanel::RowAtPoint(int x, int y) {
  const LmRect clip = GetClipRect();
  // The panel reaches beneath the header and the scroll bars, so a point there must not hit a
  // hidden row. An empty clip rectangle counts as no clipping.
  if (clip.right > clip.left && clip.bottom > clip.top &&
      (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom))
    return -1;
  if (x < GetLeft() || x >= GetRight() || y < GetTop() || y >= GetBottom()) return -1;
  return static_cast<int>((y - GetTop()) / GetRowHeight());
}

// The pointer leads into rows_, so it must not be kept across AddRow or ClearRows.
const UserListRow* CUserListPanel::GetRow(int index) const {
  return ValidRow(index) ? &rows_[static_cast<std::size_t>(index)] : nullptr;
}

std::string CUserListPanel::GetRowName(int index) {
  const UserListRow* r = GetRow(index);
  return r ? r->user.Text(user_field::kName, user_field::kNameSize) : std::string();
}
// Gives 0 for a bad index as well as for a filler row, so a test for an id above 0 rules out both.
int CUserListPanel::GetRowUserId(int index) {
  const UserListRow* r = GetRow(index);
  return r ? r->user.Int(user_field::kUserId) : 0;
}
int CUserListPanel::GetRowPortrait(int index) {
  const UserListRow* r = GetRow(index);
  return r ? r->user.Int(user_field::kPortrait) : 0;
}
int CUserListPanel::GetRowSilver(int index) {
  const UserListRow* r = GetRow(index);
  return r ? r->user.Int(user_field::kSilver) : 0;
}
int CUserListPanel::GetRowScore(int index) {
  const UserListRow* r = GetRow(index);
  return r ? r->user.Int(user_field::kScore) : 0;
}
std::string CUserListPanel::GetRowLevel(int index) {
  const UserListRow* r = GetRow(index);
  return r ? r->user.Text(user_field::kLevelName, user_field::kLevelNameSize) : std::string();
}

int CUserListPanel::RowAtEvent(const EngineMessage& message) {
  int x = 0, y = 0;
  // param2 carries the address of the motion data as an integer. When it is 0 the pointer position
  // is read from the current input state.
  if (message.param2) {
    const auto* motion = reinterpret_cast<const LmInputMotion*>(message.param2);
    x = motion->x;
    y = motion->y;
  } else {
    InputState state{};
    GetInputState(state);
    x = state.x;
    y = state.y;
  }
  return RowAtPoint(x, y);
}

void CUserListPanel::OnPointerMoved(int index) {
  // Moving over a filler row or outside the rows changes nothing, so the last highlight stays
  // until another player's row is reached or the pointer leaves the canvas.
  if (!ValidRow(index) || index == hover_ || GetRowUserId(index) < 1) return;
  // The old row is cleared first, so at most one row is highlighted, and two rows at most are
  // redrawn.
  if (ValidRow(hover_)) {
    rows_[static_cast<std::size_t>(hover_)].hover = 0;
    DrawRow(hover_);
  }
  rows_[static_cast<std::size_t>(index)].hover = 1;
  hover_ = index;
  DrawRow(index);
}

void CUserListPanel::OnCallPlayer() {
  // Hiding the menu does not touch selected_, so the target can still be read afterwards.
  ShowPopupMenu(0, 0, 0);
  const int t = GetRowUserId(selected_);
  if (t < 1 || !app_) return;
  const int chair = app_->GetChairByUserID(t);
  // A negative chair means there is no seat to call, and rooms with this kind bit do not allow
  // calls.
  if (chair < 0 || app_->TestRoomKindBit3()) return;
  PlaySound("SndFa", 1, nullptr);
  // The call is sent when there is a connection; the local echo below happens either way.
  if (CGameConnection* link = Host().GetConnection()) link->CallPlayer(t);
  // Six integers fill bytes 0 to 23: the caller's id, room, table and chair, then the called
  // player's id and chair. The other 16 bytes stay zero.
  std::uint8_t record[40] = {};
  WriteInt(record + 0, app_->GetUserID());
  WriteInt(record + 4, app_->GetRoomID());
  WriteInt(record + 8, app_->GetTableNo());
  WriteInt(record + 12, app_->GetChairNo());
  WriteInt(record + 16, t);
  WriteInt(record + 20, chair);
  Host().EchoCallPlayer(record);
}

// Switches one watcher's permission to see the cards: the new state is the opposite of what
// watchSet_ holds now.
void CUserListPanel::OnWatchCards() {
  ShowPopupMenu(0, 0, 0);
  const int t = GetRowUserId(selected_);
  if (t < 1 || !app_ || !app_->IsWatcher(t)) return;
  const bool allow = !IsWatchAllowed(t);
  CGameConnection* link = Host().GetConnection();
  // The set changes only after the answer was sent successfully; otherwise the menu would show a
  // permission the watcher was not given.
  if (!link || !link->SendCardViewAnswer(t, allow ? 1 : 0)) return;
  if (allow)
    watchSet_.insert(t);
  else
    watchSet_.erase(t);
  // Names come from other users' accounts: inert in the chat markup.
  const std::string own = EscapeChatMarkup(app_->GetPlayerNameByUserID(app_->GetUserID()));
  const std::string other = EscapeChatMarkup(app_->GetPlayerNameByUserID(t));
  // snprintf stops at 255 bytes and a terminator, so long names shorten the line instead of
  // overrunning it.
  char line[256];
  std::snprintf(line, sizeof line, " <c=%d>%s%s%s看牌 \r\n", 2906200, own.c_str(), allow ? "允许" : "禁止",
                other.c_str());
  app_->AddChatText(line);
}

// Returns 1 for the codes handled here and passes the others to the base class.
int CUserListPanel::OnMessage(EngineMessage* message) {
  using namespace userlist_code;
  switch (message->code) {
    case kLeftDown: {
      const int index = RowAtEvent(*message);
      // Clicks on filler rows and outside the rows are swallowed without changing the selection.
      if (ValidRow(index) && GetRowUserId(index) > 0) {
        SelectRow(index);
        ShowPopupMenu(0, 0, 0);
        Host().ShowPlayerInfo(GetRowUserId(index), 1);
      }
      return 1;
    }
    case kRightDown: {
      const int index = RowAtEvent(*message);
      if (ValidRow(index) && GetRowUserId(index) > 0) {
        SelectRow(index);
        // The values of -1 make ShowPopupMenu use its fallback place when the message has no
        // motion data.
        int x = -1, y = -1;
        if (message->param2) {
          const auto* motion = reinterpret_cast<const LmInputMotion*>(message->param2);
          x = motion->x;
          y = motion->y;
        }
        ShowPopupMenu(1, x, y);
      }
      return 1;
    }
    case kCopyName:
      if (ValidRow(selected_)) Host().SetClipboardText(GetRowName(selected_));
      ShowPopupMenu(0, 0, 0);
      return 1;
    case kHideMenu: ShowPopupMenu(0, 0, 0); return 1;
    case kDetails:
      ShowPopupMenu(0, 0, 0);
      if (GetRowUserId(selected_) > 0) Host().ShowPlayerInfo(GetRowUserId(selected_), 1);
      return 1;
    case kCallPlayer: OnCallPlayer(); return 1;
    case kNothing: return 1;
    case kPointerLeft:
      // The test is needed because a rebuild may have reset hover_ to -1 since the last move.
      if (ValidRow(hover_)) {
        rows_[static_cast<std::size_t>(hover_)].hover = 0;
        DrawRow(hover_);
      }
      hover_ = -1;
      return 1;
    // The name, silver, score and level lines have no action of their own; a click on one just
    // closes the menu.
    case kInfoItem:
      if (menu_ && menu_->IsShown()) ShowPopupMenu(0, 0, 0);
      return 1;
    case kPointerMoved: OnPointerMoved(RowAtEvent(*message)); return 1;
    case kWatchCards: OnWatchCards(); return 1;
    default: return CLmControl::OnMessage(message);
  }
}

// ---- CUserListBar ----

CUserListBar::CUserListBar(CGameApp* app, CPanelHost* host) : app_(app), host_(host) {}

int CUserListBar::OnCreate() {
  SetName(kUserListBarObjectName);
  return CLmControl::OnCreate();
}

// Gives 0 when the strip image has no height, so the canvases made from this value use at least 1.
int CUserListBar::HeaderHeight() { return GetResource("SystemUserListBar", 0).height; }
int CUserListBar::RowHeight() {
  const int h = GetResource("UserListBlock", 0).height;
  return h > 0 ? h : 1;
}
// A missing scroll bar counts as 0 wide, which leaves its room to the rows.
int CUserListBar::VBarWidth() { return vbar_ ? static_cast<int>(vbar_->GetWidth()) : 0; }
int CUserListBar::HBarHeight() { return hbar_ ? static_cast<int>(hbar_->GetHeight()) : 0; }

LmRect CUserListBar::ViewRect() {
  LmRect r;
  r.left = static_cast<int>(GetLeft());
  r.top = static_cast<int>(GetTop()) + HeaderHeight();
  r.right = static_cast<int>(GetRight()) - VBarWidth();
  r.bottom = static_cast<int>(GetBottom()) - HBarHeight();
  return r;
}

// Builds the parts once; panel_ being set marks that as done. Add the columns first: the header
// canvas takes its width from totalWidth_ here, and Layout widens it only when the bar itself is
// wider than the columns.
void CUserListBar::CreateParts() {
  if (panel_) return;
  // Without the header image an error message is sent and nothing is built.
  if (!GetResource("SystemUserListBar", 0).image) {
    if (GameCore* core = GetCore()) core->SendModuleMessage(kLmErrorModuleId, 1002, 0, 0);
    return;
  }
  const int id = Id(this);
  panel_ = new CUserListPanel(app_, host_);
  RegisterObject(panel_);
  if (!panel_->IsRegistered()) {
    delete panel_;
    panel_ = nullptr;
    return;
  }
  panel_->Create(std::max(totalWidth_, 1), GetRowCount() * RowHeight());
  panel_->SetColumns(&columns_);
  panel_->CreatePopupMenu();
  // The small Z steps stack the parts: corners at +0.001, panel and header at +0.005, scroll bars
  // on top at +0.01.
  panel_->SetZ(GetZ() + 0.005);
  panel_->Show();

  header_ = NewCanvas(std::max(totalWidth_, 1), std::max(HeaderHeight(), 1), 0xFF00FF);
  if (header_) {
    header_->SetZ(GetZ() + 0.005);
    header_->Show();
    header_->SetRootFlag(true);
    // The wheel is reported as the arrow codes, so turning it one notch scrolls by one row.
    header_->AddHandler(kInputWheelForward, id, kEvArrowUp, 0, 0);
    header_->AddHandler(kInputWheelBack, id, kEvArrowDown, 0, 0);
  }
  hbar_ = MakeSkinScrollBar(this, false, 100);
  vbar_ = MakeSkinScrollBar(this, true, 100);
  for (CSkinScrollBar* bar : {hbar_, vbar_}) {
    if (!bar) continue;
    panel_->AddChild(bar, 0x180021);
    bar->SetZ(GetZ() + 0.01);
    bar->Show();
  }
  // The corners take their sizes from the scroll bars, so they have to be made after them.
  topCorner_ = NewCanvas(std::max(VBarWidth(), 1), std::max(HeaderHeight(), 1), 0xFF00FF);
  bottomCorner_ = NewCanvas(std::max(VBarWidth(), 1), std::max(HBarHeight(), 1), 0xFF00FF);
  for (CLmCanvas* corner : {topCorner_, bottomCorner_}) {
    if (!corner) continue;
    corner->SetZ(GetZ() + 0.001);
    corner->Show();
  }
  // These handlers use the bar's id, not the panel's: the wheel goes to the bar that scrolls,
  // while clicks and moves stay with the panel.
  if (CLmCanvas* canvas = panel_->GetCanvas()) {
    canvas->AddHandler(kInputWheelForward, id, kEvArrowUp, 0, 0);
    canvas->AddHandler(kInputWheelBack, id, kEvArrowDown, 0, 0);
  }
  Layout();
}

// Tells each scroll bar its visible length and the full length of the panel, keeping its position.
// With the list 300 wide and a vertical bar of 16, the horizontal page is 284.
void CUserListBar::SetRanges() {
  const double width = GetWidth(), height = GetHeight();
  if (hbar_ && panel_) {
    hbar_->SetRange(hbar_->GetPosition(), width - VBarWidth(), panel_->GetWidth(), -1);
    hbar_->NotifyPosition();
  }
  if (vbar_ && panel_) {
    vbar_->SetRange(vbar_->GetPosition(), height - HeaderHeight() - HBarHeight(), panel_->GetHeight(), -1);
    vbar_->NotifyPosition();
  }
}

void CUserListBar::Layout() {
  if (!panel_) return;
  const int left = static_cast<int>(GetLeft()), top = static_cast<int>(GetTop());
  const int right = static_cast<int>(GetRight()), bottom = static_cast<int>(GetBottom());
  const int hh = HeaderHeight(), vw = VBarWidth(), bh = HBarHeight();
  const int cornerWidth = topCorner_ ? static_cast<int>(topCorner_->GetWidth()) : vw;
  // When the bar is wider than the columns, the total width grows to fill it: 400 wide with a
  // corner of 16 turns a total of 300 into 384. The columns keep their widths, and the total does
  // not shrink when the bar gets narrower.
  if (right - left > totalWidth_ + cornerWidth) {
    totalWidth_ = right - left - cornerWidth;
    if (header_) {
      header_->Resize(totalWidth_, std::max(hh, 1));
      header_->SetSize(totalWidth_, std::max(hh, 1));
    }
  }
  if (header_) {
    // The header can be as wide as all columns together, so it is clipped before the vertical bar.
    header_->SetClipRect(LmRect{left, top, right - vw, top + hh});
    header_->MoveTo(left + header_->GetWidth() / 2, top + header_->GetHeight() / 2);
  }
  if (topCorner_) topCorner_->MoveTo(right - topCorner_->GetWidth() / 2, top + topCorner_->GetHeight() / 2);
  const LmRect view = ViewRect();
  panel_->SetClipRect(view);
  // MoveTo takes centres, hence the half sizes. This is the unscrolled place; RebuildRows below
  // subtracts the scroll positions.
  panel_->MoveTo(left + panel_->GetWidth() / 2, top + hh + panel_->GetHeight() / 2);
  if (hbar_) {
    hbar_->SetSize(std::max(right - left - vw, 1), bh);
    hbar_->MoveTo(left + hbar_->GetWidth() / 2, bottom - bh / 2.0);
  }
  if (vbar_) {
    vbar_->SetSize(vw, std::max(bottom - top - hh - bh, 1));
    vbar_->MoveTo(right - vw / 2.0, top + hh + vbar_->GetHeight() / 2);
  }
  if (bottomCorner_) bottomCorner_->MoveTo(right - bottomCorner_->GetWidth() / 2, bottom - bottomCorner_->GetHeight() / 2);
  SetRanges();
  DrawHeader();
  RebuildRows();
}

// The count and the total width follow columns_ here. Nothing is redrawn, so a Layout is needed
// for columns added after the parts exist.
int CUserListBar::AddColumnRecord(const UserListColumn& column) {
  columns_.push_back(column);
  ++columnCount_;
  totalWidth_ += column.width;
  return columnCount_;
}

int CUserListBar::AddColumn(int kind, int width, const char* caption, int a, int b, int c) {
  UserListColumn column;
  column.kind = kind;
  column.width = width;
  column.caption = caption ? caption : "";
  column.values[0] = a;
  column.values[1] = b;
  column.values[2] = c;
  return AddColumnRecord(column);
}

// Replaces the rows with fresh copies of the app's records. They do not follow later changes, so
// kRebuild has to be sent when the people at the table change. The panel's selection and hover are
// lost with the old rows.
void CUserListBar::RebuildRows() {
  if (!panel_) return;
  panel_->ClearRows();
  int n = 0;
  auto add = [&](const UserRecord& user) {
    UserListRow row;
    row.user = user;
    row.stripe = (n % 2) + 1;
    panel_->AddRow(row);
    ++n;
  };
  if (app_) {
    // In rooms with this kind bit a player who is not watching sees his own seat and no other; the
    // watchers are listed in either case.
    const bool ownOnly = app_->TestRoomKindBit3() && !app_->IsLookOn();
    for (int chair = 0; chair < kMaxSeats; ++chair) {
      const UserRecord* seat = app_->GetSeat(chair);
      if (!seat || seat->Int(user_field::kUserId) == 0) continue;
      if (ownOnly && seat->Int(user_field::kUserId) != app_->GetUserID()) continue;
      add(*seat);
    }
    for (int i = 0; i < kMaxWatchers; ++i)
      if (app_->GetWatcher(i).Int(user_field::kUserId) != 0) add(app_->GetWatcher(i));
  }
  // Filler rows bring the table up to three more than the number of chairs. With 4 chairs, 4
  // players and 1 watcher, 2 fillers make 7 rows.
  const int minimum = (app_ ? app_->GetChairCount() : 4) + 3;
  while (n < minimum) add(UserRecord{});
  panel_->SetSize(std::max(totalWidth_, 1), n * RowHeight());
  panel_->SetClipRect(ViewRect());
  // Subtracting the scroll positions keeps the list where the user had scrolled it.
  panel_->MoveTo(GetLeft() + panel_->GetWidth() / 2 - (hbar_ ? hbar_->GetPosition() : 0),
                 GetTop() + HeaderHeight() + panel_->GetHeight() / 2 - (vbar_ ? vbar_->GetPosition() : 0));
  // The panel's height may have changed with the number of rows, so the bars need new ranges.
  SetRanges();
  panel_->DrawAllRows();
}

void CUserListBar::DrawHeader() {
  if (!header_) return;
  header_->Clear();
  header_->SetPen(app_ ? app_->GetPlayerViewHeaderColor() : 0, 1.0);
  header_->SetFont(12, 400, "宋体");
  const ImageRef strip = GetResource("SystemUserListBar", 0);
  header_->DrawImage(&strip, 0, 0, 0, 0, 0, 1.0);
  const ImageRef divide = GetResource("SystemDivide", 0);
  int x = 0;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    // The first column has no divider on its left, so its caption starts one pixel earlier.
    if (i == 0) {
      header_->DrawText(x + 3, 3, columns_[i].caption.c_str());
    } else {
      header_->DrawImage(&divide, x, 2, divide.width, divide.height, 0, 1.0);
      header_->DrawText(x + 4, 3, columns_[i].caption.c_str());
    }
    x += columns_[i].width;
  }
  if (topCorner_) {
    topCorner_->Clear();
    topCorner_->DrawImage(&strip, 0, 0, 0, 0, 0, 1.0);
  }
  if (bottomCorner_ && HBarHeight() > 0) {
    bottomCorner_->Clear();
    const ImageRef corner = GetResource("滚动角", 0);
    bottomCorner_->DrawImage(&corner, 0, 0, 0, 0, 0, 1.0);
  }
}

CUserListPanel* CUserListBar::GetPanel() { return panel_; }

// Counts from the app rather than from the panel, because CreateParts needs the number before rows
// exist. The minimum matches the filler rule of RebuildRows.
int CUserListBar::GetRowCount() {
  int n = 0;
  if (app_) {
    for (int chair = 0; chair < kMaxSeats; ++chair) n += app_->IsSeatTaken(chair) ? 1 : 0;
    for (int i = 0; i < kMaxWatchers; ++i) n += app_->GetWatcher(i).Int(user_field::kUserId) != 0 ? 1 : 0;
  }
  return std::max(n, (app_ ? app_->GetChairCount() : 4) + 3);
}

void CUserListBar::StepBar(CSkinScrollBar* bar, int delta) {
  if (!bar) return;
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow. A
  // step of -10 from position 5 ends at 0.
  const int position = std::clamp(bar->GetPosition() + delta, 0, std::max(bar->GetMaxPosition(), 0));
  bar->SetRange(position, bar->GetPage(), bar->GetTotal(), -1);
  bar->NotifyPosition();
}

void CUserListBar::ScrollLeft() { StepBar(hbar_, -10); }
void CUserListBar::ScrollRight() { StepBar(hbar_, 10); }
void CUserListBar::ScrollUp() { StepBar(vbar_, -RowHeight()); }
void CUserListBar::ScrollDown() { StepBar(vbar_, RowHeight()); }

// Moves the content against the scroll position: at 32 the panel's top lies 32 pixels above the
// header's lower edge. The header follows sideways scrolling only.
void CUserListBar::OnScrollValue(double position, int vertical) {
  if (!panel_) return;
  if (vertical) {
    const double top = GetTop() + HeaderHeight() - position;
    panel_->MoveTo(panel_->GetX(), top + panel_->GetHeight() / 2);
  } else {
    const double left = GetLeft() - position;
    panel_->MoveTo(left + panel_->GetWidth() / 2, panel_->GetY());
    if (header_) header_->MoveTo(left + header_->GetWidth() / 2, header_->GetY());
  }
  // A move alone is not drawn: the rows and the header show where they have scrolled to.
  panel_->Invalidate();
  if (header_) header_->Invalidate();
}

int CUserListBar::OnMessage(EngineMessage* message) {
  switch (message->code) {
    case kEvValueChanged:
      // param1 is the address of a double with the position, and param2 is 1 for the vertical bar.
      if (message->param1)
        OnScrollValue(reinterpret_cast<const double*>(message->param1)[0], message->param2 == 1 ? 1 : 0);
      return 1;
    case kEvArrowRight: ScrollRight(); return 1;
    case kEvArrowLeft: ScrollLeft(); return 1;
    case kEvArrowUp: ScrollUp(); return 1;
    case kEvArrowDown: ScrollDown(); return 1;
    case userlist_code::kRebuild: RebuildRows(); return 1;
    case userlist_code::kClearWatch:
      if (panel_) panel_->ClearWatchSet();
      return 1;
    case userlist_code::kSetWatch:
      if (panel_) panel_->SetWatchAllowed(static_cast<int>(message->param1), message->param2 != 0);
      return 1;
    default: return CLmControl::OnMessage(message);
  }
}
