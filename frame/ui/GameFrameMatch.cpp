// The GameFrame's match screens: the sign-up phase (countdown, fee, sign-up and withdraw buttons),
// the status boards that answer the match entry, the waits and animations between games, the
// match board and the close board, and the result dialog at the end of a match.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/objects/EngineRecords.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmImageFont.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmRichEdit.h"
#include "engine/objects/LmSequencer.h"
#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"
#include "frame/app/PanelCodes.h"
#include "frame/app/RecordReader.h"
#include "frame/app/RequestRecords.h"
#include "frame/ui/GameFrame.h"
#include "platform/core/Gbk.h"

namespace {

// Drives the frame through a match: server replies and timer messages arrive at the handlers,
// which update matchInfo_ and show, move or hide a small set of screen objects. Those objects are
// made on first need and then reused, so most methods test a pointer before touching it. One wait
// picture serves both as status board and as between-games animation, so its pending events are
// cancelled before it gets a new role. Finished and result records go through resultSequencer_
// rather than straight to the screen. CreateMatchObjects has to run first, because the sign-up,
// status and wait methods do nothing without its objects.
constexpr std::uint32_t kKey = 0xFF00FF;
constexpr std::uint32_t kFeeLink = 0x180A3;

// Codes sent to the children.
constexpr int kMainCloseDialog = 80000003;
constexpr int kMainElimination = 80000002;
// Sent to the main game and the side panel just before the new match data or sign-up count, so the
// order of the sends in OnMatchInfo matters.
constexpr int kMatchReset = 80000030;
constexpr int kSubMatchInfo = 80000074;
constexpr int kSubMatchBegin = 80000025;
// Goes out for each call of ShowMatchResult, while kMainResultShown goes out only when the board
// has really been drawn. A result that arrives while the board is already open therefore sends
// just this one.
constexpr int kMainResultArrived = 80000053;
constexpr int kMainResultShown = 80000052;

constexpr double kZMatchText = 52000.0;

// Records of the server read here.
constexpr std::size_t kFinishedSize = 40;
constexpr std::size_t kResultSize = 224;
// Length used when reading lastMatchResult_. It is shorter than the full record and ends inside
// the award text, so the kept copy serves for the award id at offset 36, not for the whole text or
// the level fields from 180 on.
constexpr std::size_t kResultKept = 172;
namespace result {
// Byte offsets into the result record. The award text has no length of its own: it may fill bytes
// 44 to 179, which is 136 bytes, and the new level starts right behind it at 180.
constexpr std::size_t kUserId = 12, kMatchWord = 16, kRank = 20, kRankPoints = 24, kTickets = 28, kSilver = 32,
                      kAwardId = 36, kAwardText = 44, kAwardTextEnd = 180, kNewLevel = 180, kNewPoints = 184,
                      kNextPoints = 188;
}
namespace tables {
// kMin equals kText because the text is the variable tail: a record of exactly 28 bytes passes the
// length check and has the three numbers but no text bytes.
constexpr std::size_t kShowAnimation = 16, kTables = 20, kAdvance = 24, kText = 28, kMin = 28;
}

using plat::Format;

// Builds a hidden text whose glyphs come from two images, one for the words and one shared digit
// strip. The words string has to list the characters the caller will set later, so a changed
// message format also needs its new characters here and in the word image.
CLmImageFont* NewMatchText(CGameFrame* frame, const char* words, const char* wordImage) {
  auto* text = new CLmImageFont;
  frame->RegisterObject(text);
  text->Create(40, 42, 18);
  text->LoadGlyphs(words, wordImage);
  text->LoadGlyphs("0123456789", "digit_waitmatchstart");
  text->MakeSystemLayer();
  text->SetZ(kZMatchText);
  text->Hide();
  return text;
}

// Puts the object's position at the horizontal middle of the rectangle and at a fraction of its
// height. With top 100, bottom 700 and a fraction of one third, y becomes 300.
void CentreOn(CLmObject* object, const LmRect& r, double yFraction) {
  object->MoveTo(r.left + (r.right - r.left) / 2.0, r.top + (r.bottom - r.top) * yFraction);
}

}  // namespace

// ---- creation ------------------------------------------------------------------------------------

void CGameFrame::CreateMatchObjects() {
  CGameApp* app = GetApp();
  // With no app the frame counts as being in the sign-up phase. Outside that phase the countdown
  // and fee texts are not created, which is why their users check for null.
  const bool signUpPhase = !app || app->IsStateBelow500();
  const int self = static_cast<int>(GetId());
  EngineMessage m;
  // Each object has its own null test, so a second call fills in only what is absent and never
  // makes a duplicate.
  if (!waitPicture_) {
    CLmPicture* wait = NewPicture(GetResource("animation_WaitArrangeTable", 0));
    if (wait) {
      wait->MakeSystemLayer();
      wait->Hide();
    }
    waitPicture_ = wait;
  }
  if (signUpPhase && !countdownText_) countdownText_ = NewMatchText(this, "比赛倒计时:天时分秒小", "word_waitmatchstart");
  if (!signUpButton_) {
    signUpButton_ = new CLmButton;
    RegisterObject(signUpButton_);
    signUpButton_->Create(GetResource("btn_signup", 0), &MakeEngineMessage(m, self, gameframe_code::kSignUp, 0, 0), 0,
                          0);
    signUpButton_->Hide();
    AddChild(signUpButton_, kLinkFollower);
  }
  if (!giveUpButton_) {
    giveUpButton_ = new CLmButton;
    RegisterObject(giveUpButton_);
    giveUpButton_->Create(GetResource("btn_giveup", 0), &MakeEngineMessage(m, self, gameframe_code::kGiveUp, 0, 0), 0,
                          0);
    giveUpButton_->Hide();
    AddChild(giveUpButton_, kLinkFollower);
  }
  // Has to follow the creation of the sign-up button, because the fee text is attached to it as a
  // child.
  if (signUpPhase && !feeText_) {
    feeText_ = NewMatchText(this, "比赛倒计时:天时分秒小报名费银两通宝", "word_waitmatchstart");
    signUpButton_->AddChild(feeText_, kFeeLink);
  }
  if (!eliminationText_) eliminationText_ = NewMatchText(this, "定局淘汰第轮", "word_washturn");
  if (!tablesText_) {
    tablesText_ = NewMatchText(this, "还有桌游戏中前名晋级，", "word_resttable");
    // Places the text 10 pixels above the wait picture. Positions are centres, hence the half
    // height: with the picture's top at 200 and a text 40 high, y is 200 - 10 - 20 = 170. This is
    // done once, at creation.
    if (waitPicture_)
      tablesText_->MoveTo(waitPicture_->GetX(), waitPicture_->GetTop() - 10 - tablesText_->GetHeight() / 2);
  }
}

// ---- match information and the countdown ------------------------------------------------------------

void CGameFrame::OnMatchInfo(const std::uint8_t* reply, std::size_t length) {
  // A missing or short reply leaves matchInfo_ as it was. The rest of the method still runs and
  // refreshes the screen from the earlier values.
  if (reply && length >= req::match::kReplyMin) {
    namespace m = req::match;
    // A damaged block gives no countdown and no fee rather than nonsense on the screen. The
    // countdown is negative once the match runs: how long ago it started, the match clock's start.
    matchInfo_.secondsToStart = std::clamp(ReadInt(reply, length, m::kCountdownWord), -30 * 86400, 30 * 86400);
    // Only kinds 1 and 2 are accepted. Anything else becomes 0 and forces the fee to 0 too, so a
    // fee stored here always has a kind that OfferSignUp can word.
    const int feeKind = ReadInt(reply, length, m::kFeeKindWord);
    matchInfo_.feeKind = feeKind == 1 || feeKind == 2 ? feeKind : 0;
    matchInfo_.fee = matchInfo_.feeKind ? std::max(0, ReadInt(reply, length, m::kFeeWord)) : 0;
    matchInfo_.rankThreshold = std::max(0, ReadInt(reply, length, m::kRankThresholdWord));
    matchInfo_.eliminationGame = std::max(0, ReadInt(reply, length, m::kKnockOutRoundWord));
  }
  StartMatchCountdown();
  CGameApp* app = GetApp();
  const auto* matchData = app ? app->GetMatchBlock().bytes.data() : nullptr;
  // 80000028 means the match data to the table view and the sign-up count to the side panel,
  // which shows its parameter as a number: the panel gets the count, and only once it is known.
  if (mainGame_) {
    SendToChild(mainGame_, kMatchReset, 0);
    // The parameter is the address of the app's own match block, or null when there is no app, so
    // the pointer is tied to the life of that block.
    SendToChild(mainGame_, table_code::kMatchData, reinterpret_cast<LmParam>(matchData));
  }
  if (subSystem_) {
    SendToChild(subSystem_, kMatchReset, 0);
    if (app && app->GetSignUpCount() >= 0) SendToChild(subSystem_, sysbar_code::kSignUpCount, app->GetSignUpCount());
  }
  // Enabling the button here also ends a lock still running from LockButtonFor5s. The half sizes
  // put it flush in the lower left corner: with left 0, bottom 600 and a button of 80 by 30, its
  // centre is at (40, 585).
  if (giveUpButton_ && (!app || app->IsStateBelow500())) {
    giveUpButton_->SetEnabled(true);
    giveUpButton_->Show();
    const LmRect r = MainGameRect();
    giveUpButton_->MoveTo(r.left + giveUpButton_->GetWidth() / 2, r.bottom - giveUpButton_->GetHeight() / 2);
  }
  if (subSystem_) SendToChild(subSystem_, kSubMatchInfo, 0);
  ShowSignUpRequirements();
}

// Tells the player in the chat how many rank points are still needed. The difference is floored at
// 0, so a threshold of 100 with 130 points gives 0, and the line is still written. Without an app
// or the player's own table record nothing is written.
void CGameFrame::ShowSignUpRequirements() {
  CGameApp* app = GetApp();
  if (!app) return;
  const TablePlayerRecord* own = app->FindTablePlayerRecord(app->GetUserID());
  if (!own) return;
  const int needed = std::max(0, matchInfo_.rankThreshold - own->Int(tp_field::kRankPoints));
  app->AddChatText(Format(" <z=ov系统通知><c=%d> 欢迎加入比赛,您还需要获得:\r\n<c=%d>%d段位分<c=%d>升入<z=bit_Duan,%d><m=kdf加油>\r\n",
                          527845, 16711680, needed, 527845, own->Int(tp_field::kRankTier) + 1));
}

// A positive time in the sign-up phase starts a one-second repeat. Zero or a negative time,
// meaning the match has begun, shows a fixed zero text instead. After the sign-up phase neither
// happens.
void CGameFrame::StartMatchCountdown() {
  if (!countdownText_) return;
  CGameApp* app = GetApp();
  const bool signUpPhase = !app || app->IsStateBelow500();
  if (matchInfo_.secondsToStart > 0) {
    if (!signUpPhase) return;
    // This call shows the text at once and already takes one second off. Starting from 90, it
    // leaves 89, and that is the count handed to the repeat below, so the order of the two calls
    // matters.
    UpdateMatchCountdown();
    EngineMessage m;
    countdownEvent_ = ActRepeatMessage(1000, matchInfo_.secondsToStart,
                                       &MakeEngineMessage(m, static_cast<int>(GetId()), gameframe_code::kCountdownSecond,
                                                          0, 0));
  } else if (signUpPhase) {
    // Written out in full because FormatMatchCountdown(0) drops the empty units and would give
    // only the seconds.
    countdownText_->SetText("比赛倒计时:0时0分0秒");
    countdownText_->Show();
    countdownText_->Invalidate();
  }
}

// Leading units that are zero are left out, but once a larger unit is shown the smaller ones
// follow even when zero. 93784 seconds give 1天2小时3分4秒, 3605 give 1小时0分5秒 and 59 give just 59秒. The
// caller passes zero or more.
std::string FormatMatchCountdown(int seconds) {
  std::string text = "比赛倒计时:";
  const int days = seconds / 86400, hours = seconds % 86400 / 3600, minutes = seconds % 86400 % 3600 / 60;
  if (days > 0) text += Format("%d天", days);
  if (hours > 0 || days > 0) text += Format("%d小时", hours);
  if (minutes > 0 || days > 0 || hours > 0) text += Format("%d分", minutes);
  text += Format("%d秒", seconds % 60);
  return text;
}

// One step of the countdown: lowers the stored seconds and redraws the text. A step that finds the
// sign-up phase over, or no seconds left, goes to StopMatchCountdown instead. Without a text
// object the seconds are not lowered.
void CGameFrame::UpdateMatchCountdown() {
  CGameApp* app = GetApp();
  if ((!app || app->IsStateBelow500()) && matchInfo_.secondsToStart > 0) {
    if (!countdownText_) return;
    const int left = --matchInfo_.secondsToStart;
    countdownText_->SetText(FormatMatchCountdown(left).c_str());
    countdownText_->Show();
    countdownText_->Invalidate();
    // From 60 seconds before the start the withdraw button is gone. The test is repeated on each
    // step, so the button is hidden again if something showed it in that last minute.
    if (left <= 60 && giveUpButton_) giveUpButton_->Hide();
    return;
  }
  StopMatchCountdown();
}

// Clearing the handle makes a repeated call harmless, which matters because several handlers stop
// the countdown without knowing whether it runs. matchInfo_.secondsToStart keeps its value.
void CGameFrame::StopMatchCountdown() {
  if (countdownEvent_) CancelEvent(countdownEvent_);
  countdownEvent_ = 0;
  if (countdownText_) countdownText_->Hide();
}

// ---- sign-up and withdrawal ---------------------------------------------------------------------------

void CGameFrame::SignUpMatch() {
  // The request needs a connection, but the button is locked either way, so repeated clicks are
  // held back for five seconds.
  if (CGameConnection* link = GetConnection()) link->SignUpMatch();
  LockButtonFor5s(signUpButton_);
}

void CGameFrame::GiveUpMatch() {
  if (CGameConnection* link = GetConnection()) link->GiveUpMatch();
  LockButtonFor5s(giveUpButton_);
}

void CGameFrame::LockButtonFor5s(CLmButton* button) {
  if (!button) return;
  button->SetEnabled(false);
  EngineMessage m;
  // The delayed message is addressed to the button itself, not to the frame, so no handler here
  // takes part in ending the lock.
  ActDelay(5000, &MakeEngineMessage(m, static_cast<int>(button->GetId()), kEvControlEnabled, 0, 0));
}

// The old objects must be hidden first: HideMatchObjects also hides the match board, so the
// reverse order would remove the message just shown.
void CGameFrame::OnSignUpOk(const std::uint8_t*, std::size_t) {
  HideMatchObjects();
  ShowMatchBoard("恭喜您，报名成功！", 0xFFFFFF, 16);
  if (host_) host_->EnterGame();
}

void CGameFrame::OnWithdrawn(const std::uint8_t*, std::size_t) {
  HideMatchObjects();
  ShowMatchBoard("您已退赛！", 0xFFFFFF, 16);
  if (host_) host_->EnterGame();
}

// ---- status boards --------------------------------------------------------------------------------------

bool CGameFrame::ShowStatusBoard(const char* image) {
  // Returns false only when there is no wait picture, so callers can skip the button or the
  // delayed close that belongs to the board.
  auto* wait = static_cast<CLmPicture*>(waitPicture_);
  if (!wait) return false;
  // Drops what is still scheduled for the picture, such as the frame play of the previous image,
  // before a new image and a new play are set up.
  CancelObjectEvents(wait->GetId());
  const ImageRef board = GetResource(image, 0);
  wait->SetImage(&board, true);
  wait->Show();
  wait->Invalidate();
  ActPlayFrames(wait, 0, -1, 0, 0, nullptr);
  return true;
}

// Turns seconds into milliseconds, so 5 becomes 5000. The cast to unsigned requires
// statusBoardSeconds_ to be zero or more: -1 would wrap to a delay of over 49 days.
void CGameFrame::CloseAfterStatusBoard() {
  EngineMessage m;
  ActDelay(static_cast<std::uint32_t>(statusBoardSeconds_) * 1000u,
           &MakeEngineMessage(m, static_cast<int>(GetId()), gameframe_code::kCloseWindow, 0, 0));
}

// Shows the sign-up button under the wait picture and, if there is a fee, its text feeGap pixels
// to the right of the button. Call it after ShowStatusBoard, since the button's place is taken
// from the picture's bottom edge.
void CGameFrame::OfferSignUp(int feeGap) {
  auto* wait = static_cast<CLmPicture*>(waitPicture_);
  if (!signUpButton_ || !wait) return;
  signUpButton_->SetEnabled(true);
  signUpButton_->Show();
  // A full button height below the edge leaves half a height free: with the bottom at 400 and a
  // button 40 high, the centre is at 440 and the top at 420.
  signUpButton_->MoveTo(wait->GetX(), wait->GetBottom() + signUpButton_->GetHeight());
  if (!feeText_ || matchInfo_.fee == 0) return;
  const char* format = matchInfo_.feeKind == 1 ? "报名费%d两\r\n" : matchInfo_.feeKind == 2 ? "报名费%d通宝\r\n" : nullptr;
  // The string made by Format lives until the end of this statement, so its c_str() must not be
  // stored in a variable for later use.
  feeText_->SetText(format ? Format(format, matchInfo_.fee).c_str() : "");
  // The left anchor makes x the start of the text, so the gap to the button stays the same however
  // long the fee is.
  feeText_->SetStyle(feeText_->GetStyle() | kFontAnchorLeft);
  feeText_->MoveTo(signUpButton_->GetRight() + feeGap, signUpButton_->GetY());
  feeText_->Show();
  feeText_->Invalidate();
}

// Unlike the two cancel handlers, this one leaves the countdown running, as the match is still
// ahead and the player can yet sign up.
void CGameFrame::OnMatchNoSignUp(const std::uint8_t*, std::size_t) {
  if (ShowStatusBoard("animation_NoSignUp")) OfferSignUp(10);
}

void CGameFrame::OnMatchSelfCancel(const std::uint8_t*, std::size_t) {
  if (!waitPicture_) return;
  StopMatchCountdown();
  if (ShowStatusBoard("bit_SelfCancel")) OfferSignUp(5);
}

// The match will not take place, so the countdown is stopped and the window is told to close after
// the board's time. Without a wait picture neither happens.
void CGameFrame::OnMatchSystemCancel(const std::uint8_t*, std::size_t) {
  if (!waitPicture_) return;
  StopMatchCountdown();
  if (ShowStatusBoard("bit_SystemCancel")) CloseAfterStatusBoard();
}

// This and the four handlers below differ only in the image. They leave the countdown alone, and
// the close is scheduled only if the board could be shown.
void CGameFrame::OnMatchWashout(const std::uint8_t*, std::size_t) {
  if (ShowStatusBoard("bit_Washout")) CloseAfterStatusBoard();
}
void CGameFrame::OnMatchEnd(const std::uint8_t*, std::size_t) {
  if (ShowStatusBoard("bit_MatchEnd")) CloseAfterStatusBoard();
}
void CGameFrame::OnMatchLate(const std::uint8_t*, std::size_t) {
  if (ShowStatusBoard("bit_MatchLate")) CloseAfterStatusBoard();
}
void CGameFrame::OnMatchWaitSignUpCheck(const std::uint8_t*, std::size_t) {
  if (ShowStatusBoard("bit_WaitSignUpCheck")) CloseAfterStatusBoard();
}
void CGameFrame::OnMatchSystemRejected(const std::uint8_t*, std::size_t) {
  if (ShowStatusBoard("bit_SystemRejected")) CloseAfterStatusBoard();
}
void CGameFrame::OnMatchStarted(const std::uint8_t*, std::size_t) {
  if (ShowStatusBoard("bit_MatchStarted")) CloseAfterStatusBoard();
}

// ---- the match board and the close board ---------------------------------------------------------------

void CGameFrame::ShowMatchBoard(const char* text, std::uint32_t colour, int size) {
  const ImageRef back = GetResource("bit_systemboard", 0);
  // Without a valid background nothing is shown and no sound is played, even if the board exists
  // from an earlier call.
  if (!IsImageRefValid(back)) return;
  auto* board = static_cast<CLmCanvas*>(matchBoard_);
  if (!board) {
    board = NewCanvas(back.width, back.height, kKey);
    if (!board) return;
    board->MakeSystemLayer();
    board->SetZ(kZMatchBoard);
    board->SetDraggable(true);
    board->SetInputActive(true);
    board->SetMargins(20, 20);
    EngineMessage m;
    auto* ok = new CLmButton;
    RegisterObject(ok);
    // The click message goes straight to the board and hides it, so the frame has no part in
    // dismissing the message.
    ok->Create(GetResource("btn_gameset_ok", 0), &MakeEngineMessage(m, static_cast<int>(board->GetId()), kEvHide, 0, 0),
               0, 0);
    // The offsets are taken from the board's place at creation and are not worked out again, so
    // the button relies on following the board as a linked part when the board is moved below.
    ok->MoveTo(board->GetLeft() + 135, board->GetTop() + 163);
    ok->SetZ(board->GetZ() + 0.1);
    board->AddChild(ok, kLinkPart);
    matchBoard_ = board;
  }
  board->SetFont(size, 400, "宋体");
  board->SetPen(colour, 1.0);
  board->SetSpacing(0, size / 4);
  // The canvas is reused, so the old message has to be wiped and the background painted again
  // before the new text. The line spacing is a quarter of the font size, for example 4 at size 16.
  board->Clear();
  board->DrawImage(&back, 0, 0, back.width, back.height, 0.0, 1.0);
  board->DrawTextWrapped(text ? text : "", 50);
  const LmRect r = MainGameRect();
  board->MoveTo(r.left + (r.right - r.left) / 2.0, r.top + (r.bottom - r.top) / 3.0);
  board->Show();
  board->Invalidate();
  PlaySound("snd_dang", 1, nullptr);
}

// The background and the question are painted once, at creation, and later calls only centre and
// show the board. Its OK button sends the close message to the frame, while Cancel just hides the
// board.
void CGameFrame::ShowMatchCloseBoard() {
  auto* board = static_cast<CLmCanvas*>(closeBoard_);
  if (!board) {
    const ImageRef back = GetResource("bit_systemboard", 0);
    // A missing image still yields a canvas of at least 1 by 1, so the buttons that let the player
    // confirm or cancel are created anyway.
    board = NewCanvas(back.width > 0 ? back.width : 1, back.height > 0 ? back.height : 1, kKey);
    if (!board) return;
    board->DrawImage(&back, 0, 0, back.width, back.height, 0.0, 1.0);
    const ImageRef sure = GetResource("bit_SureQuit", 0);
    board->DrawImage(&sure, 23, 67, sure.width, sure.height, 0.0, 1.0);
    board->MakeSystemLayer();
    board->SetZ(kZCloseBoard);
    board->SetDraggable(true);
    board->SetInputActive(true);
    EngineMessage m;
    auto* ok = new CLmButton;
    RegisterObject(ok);
    ok->Create(GetResource("btn_gameset_ok", 0),
               &MakeEngineMessage(m, static_cast<int>(GetId()), gameframe_code::kCloseWindow, 0, 0), 0, 0);
    ok->MoveTo(board->GetLeft() + 145, board->GetTop() + 163);
    ok->SetZ(board->GetZ() + 0.1);
    board->AddChild(ok, kLinkPart);
    auto* cancel = new CLmButton;
    RegisterObject(cancel);
    cancel->Create(GetResource("btn_gameset_cancel", 0),
                   &MakeEngineMessage(m, static_cast<int>(board->GetId()), kEvHide, 0, 0), 0, 0);
    cancel->MoveTo(board->GetLeft() + 200, board->GetTop() + 163);
    cancel->SetZ(board->GetZ() + 0.1);
    board->AddChild(cancel, kLinkPart);
    closeBoard_ = board;
  }
  CentreOn(board, MainGameRect(), 0.5);
  board->Show();
  board->Invalidate();
}

// ---- waits, animations and the games of a running match ---------------------------------------------------

void CGameFrame::ShowWaitAnimation(int kind) {
  auto* wait = static_cast<CLmPicture*>(waitPicture_);
  if (!wait) return;
  // Happens before the kind is checked: a kind other than 1, 3 or 4 stops the picture's current
  // events but leaves its image and visibility unchanged.
  CancelObjectEvents(wait->GetId());
  const char* image = kind == 1 ? "animation_WaitArrangeTable"
                      : kind == 3 ? "animation_WaitCaclRank"
                      : kind == 4 ? "animation_WaitFinal"
                                  : nullptr;
  if (!image) return;
  const ImageRef ref = GetResource(image, 0);
  wait->SetImage(&ref, true);
  wait->Show();
  wait->Invalidate();
  ActPlayFrames(wait, 0, -1, 0, 0, nullptr);
}

// Clears the screen between games: besides the picture it takes away the tables text and both
// buttons. It does not touch the countdown or the match board; HideMatchObjects does that.
void CGameFrame::HideWaitAnimation() {
  if (!waitPicture_) return;
  CancelObjectEvents(waitPicture_->GetId());
  waitPicture_->Hide();
  if (tablesText_) tablesText_->Hide();
  if (signUpButton_) signUpButton_->Hide();
  if (giveUpButton_) giveUpButton_->Hide();
}

void CGameFrame::HideMatchObjects() {
  // The sign-up button stands for the whole set made by CreateMatchObjects. If it is absent
  // nothing is hidden and the countdown is not stopped.
  if (!signUpButton_) return;
  signUpButton_->Hide();
  if (giveUpButton_) giveUpButton_->Hide();
  if (waitPicture_) {
    CancelObjectEvents(waitPicture_->GetId());
    waitPicture_->Hide();
  }
  if (matchBoard_) matchBoard_->Hide();
  if (feeText_) feeText_->Hide();
  if (tablesText_) tablesText_->Hide();
  StopMatchCountdown();
}

void CGameFrame::ShowMatchAnimation(const char* imageName) {
  const ImageRef ref = GetResource(imageName, 0);
  auto* animation = static_cast<CLmPicture*>(matchAnimation_);
  if (animation) {
    animation->SetImage(&ref, true);
    // The picture may have been faded to nothing by OnMatchBegin and stands on its last frame, so
    // the frame and the alpha are both reset before it is used again.
    animation->SetFrame(0);
    animation->SetAlpha(1.0);
  } else {
    animation = NewPicture(ref);
    if (!animation) return;
    animation->MakeSystemLayer();
    animation->SetZ(kZAnimation);
    matchAnimation_ = animation;
  }
  CentreOn(animation, MainGameRect(), 1.0 / 3.0);
  animation->Show();
  animation->Invalidate();
  ActPlayFrames(animation, 0, 1, 0, 0, nullptr);
}

// Cancelling the events stops a fade in progress, and the alpha is put back to 1.0 so that the
// half-faded state is not carried into the next use.
void CGameFrame::HideMatchAnimation() {
  if (!matchAnimation_) return;
  CancelObjectEvents(matchAnimation_->GetId());
  matchAnimation_->SetAlpha(1.0);
  matchAnimation_->Hide();
  matchAnimation_->Invalidate();
}

// Prepares the wait picture and hides it at once, then queues three stages: the opening animation,
// its fade, and the return of the wait picture. HideMatchObjects has to come before
// ShowWaitAnimation, because it cancels the events of that same picture.
void CGameFrame::OnMatchBegin(const std::uint8_t*, std::size_t) {
  if (!waitPicture_) return;
  if (host_) host_->BringToForeground();
  if (subSystem_) SendToChild(subSystem_, kSubMatchBegin, 0);
  HideMatchObjects();
  ShowWaitAnimation(1);
  waitPicture_->Hide();
  if (tablesText_) tablesText_->Hide();
  PlaySound("Snd_GameStart", 1, nullptr);

  // The three handles are kept so that QueueMatchFinished can cancel stages that are still
  // pending.
  matchBeginGroup_[0] = BeginGroup();
  ShowMatchAnimation("animation_MatchBegin");
  matchBeginGroup_[1] = NextGroup();
  EngineMessage m;
  // From full alpha, steps of -0.02 reach 0.0 after 50 steps. The message to the frame is handed
  // over with the fade, not with the animation before it.
  ActFadeTo(matchAnimation_, -0.02, 0.0, 30,
            &MakeEngineMessage(m, static_cast<int>(GetId()), gameframe_code::kSend201221, 0, 0));
  matchBeginGroup_[2] = NextGroup();
  ActShowLater(waitPicture_, true, nullptr);
  EndGroup();
}

void CGameFrame::ShowRoundElimination(const std::uint8_t* data, std::size_t length) {
  // The table list names the knock-out round under way; the match information only the round
  // the player entered in.
  const int round = RecordReader(data, length).Int(tl_field::kRound);
  // A round of zero or less does not overwrite the known one, so the text below can still name the
  // round from the match information.
  if (round > 0) matchInfo_.eliminationGame = round;
  HideWaitAnimation();
  HideMatchAnimation();
  if (eliminationText_ && matchInfo_.eliminationGame > 0) {
    eliminationText_->SetText(Format("定局淘汰第%d轮", matchInfo_.eliminationGame).c_str());
    eliminationText_->Show();
    eliminationText_->Invalidate();
    EngineMessage m;
    // The text hides itself: the message goes to its own id after 2 seconds. The next-game check
    // is sent to the frame separately after 15 seconds, whether or not the text was shown.
    ActDelay(2000, &MakeEngineMessage(m, static_cast<int>(eliminationText_->GetId()), kEvHide, 0, 0));
  }
  if (mainGame_) SendToChild(mainGame_, kMainElimination, 0);
  EngineMessage m;
  ActDelay(15000, &MakeEngineMessage(m, static_cast<int>(GetId()), gameframe_code::kNextGameCheck, 0, 0));
}

// Sends its request only while a game is being played and a connection exists. The error text is
// received but not shown.
void CGameFrame::OnCountdownEvent() {
  CGameApp* app = GetApp();
  CGameConnection* link = GetConnection();
  if (!app || !link || !app->IsGamePlaying()) return;
  std::string error;
  link->Send201161(error);
}

// The record's text has two uses: with the animation flag set it names an image for the wait
// picture, otherwise it is a line for the chat. The tables count is handled after either case.
// From state 600 on, the record is ignored.
void CGameFrame::ShowTablesInPlay(const std::uint8_t* record, std::size_t length) {
  CGameApp* app = GetApp();
  auto* wait = static_cast<CLmPicture*>(waitPicture_);
  if (!wait || (app && app->IsStateAtLeast600()) || !record || length < tables::kMin) return;
  const std::string text = RecordReader(record, length).Text(tables::kText);
  if (ReadInt(record, length, tables::kShowAnimation) != 0) {
    CancelObjectEvents(wait->GetId());
    const ImageRef ref = GetResource(text.c_str(), 0);
    wait->SetImage(&ref, true);
    CentreOn(wait, MainGameRect(), 0.5);
    wait->Show();
    ActPlayFrames(wait, 0, -1, 0, 0, nullptr);
  } else if (!text.empty() && app) {
    app->AddChatText(Format(" <z=ov系统通知><c=255> %s", text.c_str()));
  }
  const int tablesLeft = ReadInt(record, length, tables::kTables);
  const int advance = ReadInt(record, length, tables::kAdvance);
  // A count of zero leaves the tables text as it is; HideWaitAnimation and HideMatchObjects are
  // what remove it.
  if (tablesLeft > 0 && tablesText_) {
    tablesText_->SetText(FormatTablesInPlay(tablesLeft, advance).c_str());
    tablesText_->Show();
    tablesText_->Invalidate();
  }
}

// The part about advancing appears only for a positive number: (3, 16) gives 还有3桌游戏中，前16名晋级 after
// a leading space, and (3, 0) gives just 还有3桌游戏中.
std::string FormatTablesInPlay(int tablesLeft, int advance) {
  return advance > 0 ? Format(" 还有%d桌游戏中，前%d名晋级", tablesLeft, advance) : Format("还有%d桌游戏中", tablesLeft);
}

void CGameFrame::CloseMainGameDialog() {
  if (mainGame_) SendToChild(mainGame_, kMainCloseDialog, 0);
}

// ---- results ------------------------------------------------------------------------------------------------

void CGameFrame::QueueMatchFinished(const std::uint8_t* record, std::size_t length) {
  if (!resultSequencer_ || !record || length < kFinishedSize) return;
  // A stage that has completed no longer names a group: cancelling it touches nothing else.
  for (LmGroupHandle& stage : matchBeginGroup_) {
    // Without this, a stage left over from OnMatchBegin could bring the wait picture back on top
    // of the end of the match. The handles are then reset so they are not cancelled twice.
    CancelGroup(stage);
    stage = {};
  }
  resultSequencer_->Add(static_cast<int>(GetId()), gameframe_code::kSequencedFinished, record, kFinishedSize);
}

// Uses the same sequencer as QueueMatchFinished, with its own message code. Exactly kResultSize
// bytes are handed on; a longer record loses its tail and a shorter one is dropped.
void CGameFrame::QueueMatchResult(const std::uint8_t* record, std::size_t length) {
  if (!resultSequencer_ || !record || length < kResultSize) return;
  resultSequencer_->Add(static_cast<int>(GetId()), gameframe_code::kSequencedResult, record, kResultSize);
}

// Hiding comes first because both animations use one picture: a fade still running from the
// match's beginning would otherwise also fade the closing one.
void CGameFrame::OnMatchFinished(const std::uint8_t*, std::size_t) {
  HideWaitAnimation();
  HideMatchAnimation();
  PlaySound("Snd_GameWin", 1, nullptr);
  ShowMatchAnimation("animation_MatchEnd");
}

// Accepts a null record and then shows the board without a rank. The record is stored, the waits
// are hidden and the main game is told even if the board is already open; only the redraw and the
// update of the player's record are skipped in that case.
void CGameFrame::ShowMatchResult(const std::uint8_t* record, std::size_t length) {
  if (record && length < kResultSize) record = nullptr;  // a short record is not read
  if (record) lastMatchResult_.Load(record);
  HideWaitAnimation();
  if (mainGame_) SendToChild(mainGame_, kMainResultArrived, 0);
  if (resultBoard_ && resultBoard_->IsShown()) return;

  CGameApp* app = GetApp();
  if (record) {
    matchInfo_.resultWord = ReadInt(record, length, result::kMatchWord);
    matchInfo_.finalRank = ReadInt(record, length, result::kRank);
    if (app) {
      // Brings the player's tier and points up to date locally, so that ShowSignUpRequirements
      // works from the values after this match.
      if (TablePlayerRecord* player = app->FindTablePlayerRecord(ReadInt(record, length, result::kUserId))) {
        player->SetInt(tp_field::kRankTier, ReadInt(record, length, result::kNewLevel));
        player->SetInt(tp_field::kRankPoints, ReadInt(record, length, result::kNewPoints));
        player->SetInt(tp_field::kNextTierPoints, ReadInt(record, length, result::kNextPoints));
      }
    }
  }

  const ImageRef back = GetResource("MatchResultDlg", 0);
  auto* board = static_cast<CLmCanvas*>(resultBoard_);
  if (!board) {
    board = NewCanvas(back.width > 0 ? back.width : 1, back.height > 0 ? back.height : 1, kKey);
    if (!board) return;
    board->MakeSystemLayer();
    board->SetDraggable(true);
    board->SetInputActive(true);
    resultBoard_ = board;
    // Stays hidden because it serves only as a source of glyphs: DrawGlyphs paints the rank from
    // it into the board's canvas.
    auto* rank = new CLmNumberText;
    RegisterObject(rank);
    rank->Create("digit_MatchRank", 2);
    rank->AddGlyph("第", GetResource("char_第", 0));
    rank->AddGlyph("名", GetResource("char_名", 0));
    rank->Hide();
    rankText_ = rank;
    auto* text = new CLmRichEdit;
    RegisterObject(text);
    text->Create(220, 100, 1033, 512);
    text->SetBackgroundColour(kKey);
    text->SetMaxFontSize(30);
    text->SetFontSize(12);
    text->SetTextColour(0xFFFFFF);
    text->SetZ(board->GetZ() + 0.01);
    board->AddChild(text, kLinkPart);
    resultText_ = text;
  }
  // Rank and portrait are painted into the canvas itself, so each showing starts from a wiped
  // board and a fresh background.
  board->Clear();
  board->DrawImage(&back, 0, 0, back.width, back.height, 0.0, 1.0);
  if (host_ && app) {
    const UserRecord* own = app->GetSeat(app->GetChairNo());
    const int character = own ? own->Int(user_field::kPortrait) : 0;
    const ImageRef portrait = GetResource(GetPortraitImage(character, 2).c_str(), 0);
    if (IsImageRefValid(portrait)) {
      ImageRef middle = portrait;
      // Cuts the middle 48 by 48 out of the portrait. For 96 by 120 the source moves by 24 and 36;
      // for one only 40 wide the shift is 0 and the width stays 40, so the cut never leaves the
      // image.
      middle.sourceX += std::max(0, (portrait.width - 48) / 2);
      middle.sourceY += std::max(0, (portrait.height - 48) / 2);
      middle.width = std::min(48, portrait.width);
      middle.height = std::min(48, portrait.height);
      board->DrawImage(&middle, 15, 15, 48, 48, 0.0, 1.0);
    }
  }
  auto* text = static_cast<CLmRichEdit*>(resultText_);
  if (record) {
    text->Clear();
    auto* rank = static_cast<CLmNumberText*>(rankText_);
    rank->DrawGlyphs(board, 170, 30, Format("第%d名", ReadInt(record, length, result::kRank)).c_str(), 2);
    text->AppendText(FormatMatchResultText(record, length).c_str());
  }
  const LmRect r = MainGameRect();
  // Centred across and three fifths down: with top 0 and bottom 600, y is 360. The text and the
  // buttons are placed after this, because their positions are read from the board's edges.
  board->MoveTo(r.left + (r.right - r.left) / 2.0, r.top + 3.0 * (r.bottom - r.top) / 5.0);
  board->SetZ(kZResultBoard);
  text->MoveTo(board->GetLeft() + 140, board->GetTop() + 140);
  text->SetZ(board->GetZ() + 0.01);
  board->Show();
  board->Invalidate();

  // The buttons are made once: a later result changes their image and message, so no stale one
  // stays under the new.
  const int self = static_cast<int>(GetId());
  EngineMessage m;
  if (!resultClose_) {
    resultClose_ = new CLmButton;
    RegisterObject(resultClose_);
    resultClose_->Create(GetResource("btn_redcrossEx", 0),
                         &MakeEngineMessage(m, self, gameframe_code::kCloseWindow, 0, 0), 0, 0);
    board->AddChild(resultClose_, kLinkPart);
  }
  resultClose_->MoveTo(board->GetRight() - 20, board->GetTop() + 20);
  resultClose_->SetZ(board->GetZ() + 0.02);
  resultClose_->Show();
  // Read from the kept copy rather than from the record, so the choice of button also works when
  // the record is null and agrees with the id that OpenAwardLink sends.
  const bool award = ReadInt(lastMatchResult_.bytes.data(), kResultKept, result::kAwardId) > 0;
  const ImageRef awardImage = GetResource(award ? "btn_Award" : "btn_ExChange", 0);
  MakeEngineMessage(m, self, award ? gameframe_code::kAwardLink1 : gameframe_code::kAwardLink2, 0, 0);
  if (!resultAward_) {
    resultAward_ = new CLmButton;
    RegisterObject(resultAward_);
    resultAward_->Create(awardImage, &m, 0, 0);
    board->AddChild(resultAward_, kLinkPart);
  } else {
    resultAward_->SetImage(awardImage, true);
    resultAward_->SetClickMessage(m);
  }
  // Placed after the image is set, as the height depends on it. With the board's bottom at 500 and
  // a button 30 high, y is 500 - 25 = 475, which leaves 10 pixels below it.
  resultAward_->MoveTo(board->GetX(), board->GetBottom() - (resultAward_->GetHeight() / 2 + 10));
  resultAward_->SetZ(board->GetZ() + 0.02);
  resultAward_->Show();

  // The size is fixed by the game area at the first showing; later calls only centre the mask
  // again. The lower limit of 1 covers an empty area.
  if (!resultMask_) resultMask_ = NewCanvas(std::max(1, r.right - r.left), std::max(1, r.bottom - r.top), 0);
  if (resultMask_) {
    resultMask_->SetAlpha(0.7);
    resultMask_->MakeSystemLayer();
    resultMask_->SetInputActive(true);
    CentreOn(resultMask_, r, 0.5);
    resultMask_->SetZ(kZResultMask);
    resultMask_->Show();
  }
  if (app) app->SortRankList();
  RequestUserInfo();
  if (mainGame_) SendToChild(mainGame_, kMainResultShown, 0);
}

// Builds the lines of the result text and leaves out those with nothing to say. Silver and tickets
// appear with their sign whenever they are not zero, as +500 or -20, whereas rank points appear
// only when positive.
std::string FormatMatchResultText(const std::uint8_t* record, std::size_t length) {
  std::string text = "\r\n";
  if (ReadInt(record, length, result::kAwardId) > 0)
    text += Format("  <c=%d>%s\r\n", 65535,
                   RecordReader(record, length).Text(result::kAwardText, result::kAwardTextEnd - result::kAwardText).c_str());
  if (const int silver = ReadInt(record, length, result::kSilver)) text += Format("  银两   %+d\r\n", silver);
  if (const int tickets = ReadInt(record, length, result::kTickets)) text += Format("  奖券   %+d\r\n", tickets);
  text += "\r\n";
  if (const int points = ReadInt(record, length, result::kRankPoints); points > 0)
    text += Format("  <c=%d>段位分   +%d", 16776960, points);
  return text;
}

// Only the board and the mask are hidden. lastMatchResult_ stays, so the award id can still be
// read after the board is gone.
void CGameFrame::HideMatchResult() {
  if (resultBoard_) {
    resultBoard_->Hide();
    resultBoard_->Invalidate();
  }
  if (resultMask_) resultMask_->Hide();
}

// Appends the action and the award id to the match note, so id 7 gives the note followed by
// &act=lj&awardid=7. The id comes from the last stored result, so a result must have been loaded
// before.
void CGameFrame::OpenAwardLink() {
  CGameApp* app = GetApp();
  if (!app || !host_) return;
  const int awardId = lastMatchResult_.Int(result::kAwardId);
  host_->SendTextToHall(Format("%s&act=lj&awardid=%d", app->GetMatchNote().c_str(), awardId), 1);
}

void CGameFrame::OpenAwardLink2() {
  CGameApp* app = GetApp();
  if (!app || !host_) return;
  host_->SendTextToHall(Format("%s&act=dj", app->GetMatchNote().c_str()), 1);
}
