/*
 * Shows a ranking as a rich-text view whose rows are self-drawn blocks, and acts on the mouse in
 * it. A block's canvas sends its mouse events to the list with the block's address as parameter,
 * and the list's OnMessage turns them into hover, selection, a details request or the popup menu.
 * The menu items send their codes to the same OnMessage and carry no row, so they work on
 * selected_, which a click on a row must have set before.
 */
#include "frame/ui/MatchPlayerList.h"

#include <algorithm>
#include <cstdio>

#include "engine/objects/InputState.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmTextButton.h"
#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"
#include "frame/ui/PanelHost.h"

namespace {
constexpr char kFont[] = "宋体";
}

// ---- CMatchListBlock ----

void CMatchListBlock::Create(int listId, int width, int height, const RankEntry& record, int kind) {
  // Both sides are held to at least 1, so a view that has no width yet still gets a canvas.
  canvas_ = NewCanvas(std::max(width, 1), std::max(height, 1), 0xFF00FF);
  if (canvas_) {
    SetBody(canvas_, kLinkPart);
    // The address travels as a plain number and becomes a pointer again in the list's OnMessage,
    // so it is valid only as long as this block lives.
    const auto self = static_cast<LmParam>(reinterpret_cast<std::uintptr_t>(this));
    canvas_->AddHandler(kInputLeftDown, listId, matchlist_code::kLeftDown, self, 0);
    canvas_->AddHandler(kInputRightDown, listId, matchlist_code::kRightDown, self, 0);
    canvas_->AddHandler(kInputEnter, listId, matchlist_code::kEnter, self, 0);
    canvas_->AddHandler(kInputLeave, listId, matchlist_code::kLeave, self, 0);
  }
  record_ = record;
  kind_ = kind;
  // Comes last because it reads record_ and kind_.
  Draw();
}

// Hover wins with frame 0. Kind 5 shares frame 1 with kind 1 and differs from it by its bold text;
// the other kinds are used as frame numbers directly.
int CMatchListBlock::BackgroundFrame() const { return hover_ ? 0 : kind_ == 5 ? 1 : kind_; }

std::string CMatchListBlock::RightText() const {
  // A player who is out shows the mark in place of his score, except with status -4, where the
  // score stays.
  if (record_.Int(rank_field::kOut) != 0 && record_.Int(rank_field::kStatus) != -4) return "出局";
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", record_.Int(rank_field::kScore));
  return buffer;
}

void CMatchListBlock::Draw() {
  if (!canvas_) return;
  const int w = canvas_->GetCanvasWidth(), h = canvas_->GetCanvasHeight();
  canvas_->Clear();
  const ImageRef back = GetResource("MatchListBlock", BackgroundFrame());
  canvas_->DrawImage(&back, 0, 0, back.width, back.height, 0, 1.0);
  canvas_->SetPen(TextColour(), 1.0);
  canvas_->SetFont(12, kind_ == 5 ? 700 : 400, kFont);
  char rank[16];
  std::snprintf(rank, sizeof rank, "%d", record_.Int(rank_field::kRank));
  // The three columns are centred at 1/8, 1/2 and 7/8 of the width: 50, 200 and 350 for a width of
  // 400.
  canvas_->DrawTextCentred(w / 8, h / 2, rank);
  canvas_->DrawTextCentred(w / 2, h / 2, GetName().c_str());
  canvas_->DrawTextCentred(7 * w / 8, h / 2, RightText().c_str());
}

// Redraws at once, since the background frame and the text colour both depend on hover_.
void CMatchListBlock::SetHover(int hover) {
  hover_ = hover;
  Draw();
}

std::string CMatchListBlock::GetName() { return record_.Text(rank_field::kName, 32); }

int CMatchListBlock::GetUserId() { return record_.Int(rank_field::kUserId); }

int CMatchListBlock::OnMessage(EngineMessage* message) {
  if (message->code == kEvContainerResized) {
    const int width = static_cast<int>(message->param1);
    // Only the width follows the container; the height is kept. Canvas and block must get the same
    // size, and the columns depend on the width, hence the new drawing. A width of 0 or less is
    // ignored.
    if (canvas_ && width > 0) {
      const int height = canvas_->GetCanvasHeight();
      canvas_->Resize(width, height);
      canvas_->SetSize(width, height);
      SetSize(width, height);
      Draw();
    }
    return 0;
  }
  return CLmWidget::OnMessage(message);
}

// ---- CMatchPlayerList ----

CPanelHost& CMatchPlayerList::Host() const { return host_ ? *host_ : NullPanelHost(); }

void CMatchPlayerList::Clear() {
  // selected_ and blocks_ hold plain pointers to rows, so both are emptied before the base class
  // clears the content.
  selected_ = nullptr;
  blocks_.clear();
  CLmRichEdit::Clear();
}

void CMatchPlayerList::CreatePopupMenu() {
  // A second call keeps the existing menu.
  if (popup_) return;
  popup_ = NewCanvas(102, 92, 0xFFFFFF);
  if (!popup_) return;
  popup_->Clear();
  popup_->DrawBorder(0xE7BFC8, 1);
  popup_->SetZ(GetZ() + 100);
  popup_->SetRootFlag(true);
  struct Item {
    const char* caption;
    int code;
    // The item's vertical middle, measured from the popup's top. Items 30 high at 16, 46 and 76
    // cover 1 to 91 and leave a border of 1 in the canvas of 92.
    int centre;
  };
  static const Item items[] = {{"查看详细", matchlist_code::kDetails, 16},
                               {"呼叫玩家", matchlist_code::kCallPlayer, 46},
                               {"复制玩家名", matchlist_code::kCopyName, 76}};
  for (int i = 0; i < 3; ++i) {
    auto* item = new CLmTextButton;
    RegisterObject(item);
    // A refused item leaves its slot in items_ null, which ShowPopupMenu allows for; the other
    // items are still made.
    if (!item->IsRegistered()) {
      delete item;
      continue;
    }
    EngineMessage click;
    MakeEngineMessage(click, static_cast<int>(GetId()), items[i].code, 0, 0);
    item->Create(items[i].caption, 100, 30, 12, 0xFFFFFF, 0, &click);
    if (i == 1) item->SetName(kMatchCallButtonName);
    item->SetZ(popup_->GetZ() + 0.001);
    item->MoveTo(popup_->GetX(), popup_->GetTop() + items[i].centre);
    popup_->AddChild(item, kLinkPart);
    items_[i] = item;
  }
  popup_->Hide();
  selected_ = nullptr;
}

void CMatchPlayerList::ResetFont() {
  RichTextStyle& style = MutableStyle();
  constexpr std::uint32_t kStyles = kNodeItalic | kNodeUnderline | kNodeBold;
  // Nothing is written when the style already matches. Otherwise only the italic, underline and
  // bold flags are cleared, and other flags survive.
  if (style.fontSize == 12 && !(style.flags & kStyles) && std::string(style.face) == kFont) return;
  style.fontSize = 12;
  style.flags &= ~kStyles;
  std::snprintf(style.face, sizeof style.face, "%s", kFont);
}

void CMatchPlayerList::SelectBlock(CMatchListBlock* block) {
  // Choosing the selected row again does nothing, so the sound is played only on a change.
  if (!block || block == selected_) return;
  if (selected_) selected_->SetHover(0);
  block->SetHover(1);
  selected_ = block;
  PlaySound("SndSelectBlock", 1, nullptr);
}

void CMatchPlayerList::ShowPopupMenu(int show) {
  if (!popup_) return;
  // Without a selected row there is nothing to act on, so a request to show hides the menu
  // instead.
  if (!show || !selected_) {
    popup_->Hide();
    return;
  }
  // Puts the menu's right edge 20 inside the list's right edge, with its middle level with the
  // selected row.
  popup_->MoveTo(GetRight() - 20 - popup_->GetWidth() / 2, selected_->GetY());
  popup_->Show();
  // Item 1 is the call item. Whether the selected player has a chair is tested anew at each
  // opening, and without a chair the item is disabled.
  if (CLmTextButton* call = items_[1])
    call->SetEnabled(app_ && app_->GetChairByUserID(selected_->GetUserId()) >= 0);
}

CMatchListBlock* CMatchPlayerList::AddBlock(const RankEntry& record, int kind) {
  auto* block = new CMatchListBlock;
  RegisterObject(block);
  // A refused block is deleted here, and neither the view nor blocks_ learns of it.
  if (!block->IsRegistered()) {
    delete block;
    return nullptr;
  }
  const ImageRef image = GetResource("MatchListBlock", 0);
  // Rows are 24 high when the image reports no height.
  block->Create(static_cast<int>(GetId()), GetViewWidth(), image.height > 0 ? image.height : 24, record, kind);
  AppendNode(AddEmbedded(block));
  blocks_.push_back(block);
  return block;
}

void CMatchPlayerList::RequestDetails() {
  if (!selected_) return;
  if (CGameConnection* link = Host().GetConnection()) link->RequestUserInfo(selected_->GetUserId());
}

void CMatchPlayerList::CallSelected() {
  if (!selected_ || !app_) return;
  const int uid = selected_->GetUserId();
  const int chair = app_->GetChairByUserID(uid);
  // The chair is looked up afresh, because the item's enabled state dates from the moment the menu
  // opened.
  if (chair < 0 || app_->TestRoomKindBit3()) return;
  if (CGameConnection* link = Host().GetConnection()) link->CallPlayer(uid);
  // Own user id, room, table and chair fill the first 16 bytes, then come the called player's id
  // and chair; bytes 24 to 39 stay zero.
  std::uint8_t record[40] = {};
  WriteInt(record + 0, app_->GetUserID());
  WriteInt(record + 4, app_->GetRoomID());
  WriteInt(record + 8, app_->GetTableNo());
  WriteInt(record + 12, app_->GetChairNo());
  WriteInt(record + 16, uid);
  WriteInt(record + 20, chair);
  Host().EchoCallPlayer(record);
}

int CMatchPlayerList::OnMessage(EngineMessage* message) {
  using namespace matchlist_code;
  // Only the four mouse codes use this pointer. The menu items send 0 here, and for other codes
  // the parameter may be something else entirely.
  auto* block = reinterpret_cast<CMatchListBlock*>(static_cast<std::uintptr_t>(message->param1));
  switch (message->code) {
    case kLeftDown:
      if (!block) return 1;
      SelectBlock(block);
      ShowPopupMenu(0);
      RequestDetails();
      return 1;
    case kRightDown:
      if (!block) return 1;
      // Has to come before ShowPopupMenu, which takes its position and the state of the call item
      // from the selected row.
      SelectBlock(block);
      ShowPopupMenu(1);
      return 1;
    case kCopyName:
      if (selected_) Host().SetClipboardText(selected_->GetName());
      ShowPopupMenu(0);
      return 1;
    case kHideMenu: ShowPopupMenu(0); return 1;
    case kDetails:
      ShowPopupMenu(0);
      RequestDetails();
      return 1;
    case kCallPlayer:
      CallSelected();
      ShowPopupMenu(0);
      return 1;
    case kEnter:
      if (block) block->SetHover(1);
      return 1;
    case kLeave:
      if (block) block->SetHover(0);
      return 1;
    default: return CLmRichEdit::OnMessage(message);
  }
}
