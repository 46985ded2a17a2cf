// The view's own engine messages before the template's dispatcher, the game messages of this game
// (notification 229500), the quick-chat phrase in a player's bubble, play sounds and the sound
// settings.
#include <algorithm>
#include <cstring>

#include "cardgame/zelk/ZelkCardMaster.h"
#include "cardgame/zelk/ZelkGameView.h"
#include "cardgame/zelk/ZelkGameViewParts.h"
#include "cardgame/zelk/ZelkHandLogic.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "rules/Cards.h"
#include "cardgame/zelk/ZelkSetBoard.h"
#include "cardgame/zelk/ZelkSystemBar.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/runtime/MusicModule.h"
#include "frame/app/GameApp.h"
#include "frame/ui/SystemMessageBox.h"
#include "platform/core/Log.h"

using namespace zelkview;

namespace {

// Bytes of fixed head before the payload. OnGameMessage reads the message id at offset 8 and the
// declared payload length at offset 16, so a shorter packet is dropped before either is touched.
constexpr std::size_t kGameMessageHead = 20;

// Falls back to the view's own fallbackSettings when there is no host or the host has no settings,
// so callers need no null check. The reference points into the host's or the view's data and must
// not outlive it.
ZelkSettings& SettingsOf(CZelkGameView& view) {
  CZelkTableHost* host = view.ZelkHost();
  ZelkSettings* settings = host ? host->GetZelkSettings() : nullptr;
  return settings ? *settings : view.fallbackSettings;
}

}  // namespace

int CZelkGameView::OnMessage(EngineMessage* message) {
  if (message == nullptr) return 0;
  EngineMessage later;
  switch (message->code) {
    case kViewToggleSetBoard:
      if (setBoard != nullptr) {
        if (Visible(setBoard)) {
          ShowObject(setBoard, false);
        } else {
          SetDrawZ(setBoard, 80000.0);
          ShowObject(setBoard, true);
        }
      }
      return 0;
    case kViewTablePress:
      // Every press of the scene comes here: only one on the bare table ends auto-play.
      return CCardGameView::OnMessage(message);
    case kZelkCardMasterButton:
      if (cardMaster != nullptr) ToggleCardMaster();
      return 0;
    case kViewDealStep: ShowFlipCard(); return 0;
    case kViewResultClose: OnCommand122(); return 0;
    case kZelkStartPlay: StartPlay(); return 0;
    case kZelkShowPartner: ShowPartner(); return 0;
    case kZelkHideLastTrick: HideLastTrick(); return 0;
    case kZelkLastThrow:
      // While reviewingLastTrick is set a press does nothing, so the trick is not laid out again
      // and no second hide delay is started.
      if (!reviewingLastTrick) {
        ShowLastTrick();
        // The hiding comes back through this same switch: the delay carries a kZelkHideLastTrick
        // message addressed to this view's own id.
        lastTrickTimer = ActDelay(3000, &MakeEngineMessage(later, static_cast<int>(GetId()), kZelkHideLastTrick, 0, 0));
      }
      return 0;
    case kZelkArrange: ArrangeSelected(); return 0;
    case kZelkRestore: RestoreArranged(); return 0;
    case kZelk510K:
      ToggleSelect510K();
      // ToggleSelect510K refreshes the throw button itself but not the arrange and restore pair,
      // which also depends on what is selected.
      UpdateArrangeButtons();
      return 0;
    case kZelkNoShow: DeclineShowHand(); return 0;
    case kZelkShow: OnShowHand(); return 0;
    case kZelkSurrender: AskSurrender(); return 0;
    case kZelkSurrenderAnswer:
      AnswerSurrender(static_cast<int>(message->param1), static_cast<int>(message->param2));
      return 0;
    case kZelkRestartHeld:
      if (resultCanvas != nullptr) {
        OnCommand122();
        OnStartGame();
      }
      // Not an else of the branch above: the start button is tested in the state those calls left
      // it in, and decides alone when no result is open.
      if (Visible(startButton)) OnStartGame();
      return 0;
    case kZelkQrButton: OnQrButton(); return 0;
    case kZelkQrClose: ShowObject(qrPanel, false); return 0;
    case kZelkQrGo: OpenMobileSite(); return 0;
    case kZelkChangeEnable: EnableObject(changeButton, true); return 0;
    default: return CCardGameView::OnMessage(message);
  }
}

// Routes by id: the two ranges first, then the single ids. An id that matches none of them is
// ignored without a trace.
void CZelkGameView::OnGameMessage(const std::uint8_t* data, std::uint32_t length) {
  if (data == nullptr || length < kGameMessageHead) {
    plat::Trace(Format("game view: game message of %u bytes dropped", static_cast<unsigned>(length)));
    return;
  }
  std::int32_t id;
  std::int32_t declared;
  // Copied out with memcpy because the fields lie in a plain byte buffer with no promise of
  // alignment.
  std::memcpy(&id, data + 8, sizeof(id));
  std::memcpy(&declared, data + 16, sizeof(declared));
  // The payload is what arrived, whatever its length field claims.
  const auto size = static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(declared, 0, static_cast<std::int64_t>(length - kGameMessageHead)));
  // Points into the caller's buffer, so handlers must go by size. In a packet of 50 bytes 30
  // remain after the head: a declared 100 is cut to 30, a declared 12 stays 12, and −5 becomes 0.
  const std::uint8_t* payload = data + kGameMessageHead;
  if (id >= kGameMsgSysFirst && id <= kGameMsgSysLast) {
    OnSysMessage(id, payload, size);
  } else if (id >= kGameMsgExFirst && id <= kGameMsgExLast) {
    OnGameMessageEx(id, payload, size);
  } else if (id == kGameMsgJudge) {
    OnJudgeReply(payload, size);
  } else if (id == kGameMsgPhrase) {
    OnPhrase(payload, size);
  } else if (id == kGameMsgShownCards) {
    OnShownCards(payload, size);
  }
}

void CZelkGameView::OnPhrase(const std::uint8_t* payload, std::uint32_t length) {
  // The payload is the chair at offset 0 and the phrase number at offset 4; bytes after those
  // eight are not read.
  if (payload == nullptr || length < 8) return;
  std::int32_t chair;
  std::int32_t phrase;
  std::memcpy(&chair, payload, sizeof(chair));
  std::memcpy(&phrase, payload + 4, sizeof(phrase));
  if (phrase < 0 || phrase >= kZelkChatPhraseCount || !ValidChair(chair)) return;
  CGameApp* app = GetApp();
  const std::string name = app ? app->GetPlayerNameBySeat(chair) : std::string();
  AddChat(Format(" %s说：%s\r\n", EscapeChatMarkup(name).c_str(), ZelkChatPhrase(phrase).c_str()));
  // The chair is the table's numbering, while bubbles and bubbleTexts are indexed by the seat's
  // place in this view. The chat line is already written, so a seat without a bubble loses only
  // the bubble.
  const int place = GetSeatIndex(chair, 1);
  if (!ValidChair(place) || bubbles[place] == nullptr) return;
  if (CLmCanvas* text = bubbleTexts[place]) {
    text->Clear();
    text->DrawText(10, 10, ZelkChatPhrase(phrase).c_str());
    text->Invalidate();
  }
  // Chained, not together: events of one group run at once, which would hide the bubble as it
  // shows.
  BeginGroup();
  ActShowLater(bubbles[place], true, nullptr);
  NextGroup();
  ActDelay(1500, nullptr);
  NextGroup();
  ActShowLater(bubbles[place], false, nullptr);
  EndGroup();
}

void CZelkGameView::PlayThrowSound(int type, int count) {
  // A null name means the play has no sound of its own, and nothing is played.
  if (const char* name = ZelkThrowSoundName(type, count)) PlaySound(name, 1, nullptr);
}

void CZelkGameView::ApplySoundSetting() {
  CCardTableHost* host = Host();
  const ZelkSettings& settings = SettingsOf(*this);
  // The effects switch comes from the host when there is one; the music switch is read from the
  // settings in either case.
  const bool effects = host ? host->IsSoundEffectOn() : settings.soundEffect != 0;
  const bool music = settings.music != 0;
  auto* module = dynamic_cast<MusicModule*>(GetMusicModule());
  SetSoundDisabled(effects ? 0 : 1);
  // Without a MusicModule only the effects switch can be applied, and that has just been done.
  if (module == nullptr) return;
  // The music follows its own switch: with effects off the module is opened just for it.
  if (!effects) SetSoundDisabled(0);
  if (music) {
    // Applying the settings again while the music runs must not start it a second time.
    if (!module->IsActive(0)) PlaySound("default", 10000, nullptr);
  } else {
    UnloadSound("default");
  }
  // Puts the disabled state back after the music was handled. With effects off and music on, the
  // flag goes 1, 0, then 1 again, with the start of "default" between the last two.
  if (!effects) SetSoundDisabled(1);
}
