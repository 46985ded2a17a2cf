// CMatchListBar ("MatchListBar"): the top of the side panel in a match client. A title with the
// match name, a status line with the elapsed match time or the sign-up count, the player's
// portrait, his rank and the players left in bitmap digits, and the ranking list.
#pragma once

#include <cstdint>
#include <string>

#include "engine/objects/LmControl.h"

class CGameApp;
class CLmCanvas;
class CLmNumberText;
class CLmPicture;
class CMatchPlayerList;
class CPanelHost;

inline constexpr char kMatchListBarObjectName[] = "MatchListBar";
inline constexpr int kMatchClockTick = 80000001;

class CMatchListBar : public CLmControl {
 public:
  explicit CMatchListBar(CGameApp* app = nullptr, CPanelHost* host = nullptr) : app_(app), host_(host) {}

  int OnCreate() override;
  int OnMessage(EngineMessage* message) override;

  // ---- own virtual operations, in slot order ----
  virtual void Layout();
  virtual void RebuildList();
  virtual void PlaceRankNumbers();
  virtual void DrawTitle();
  virtual void DrawPortrait();
  virtual void StartClock();
  virtual void StopClock();
  virtual void ResumeClock();
  virtual void ShowRoundTime();
  virtual void ShowSignUpCount(int n);

  CMatchPlayerList* GetList() const { return list_; }
  CLmNumberText* GetRankNumber() const { return rank_; }
  CLmNumberText* GetRestNumber() const { return rest_; }
  CLmPicture* GetDivision() const { return division_; }
  CLmCanvas* GetPortrait() const { return portrait_; }
  CLmCanvas* GetTitle() const { return title_; }
  CLmCanvas* GetStatus() const { return status_; }
  int GetElapsed() const { return elapsed_; }
  bool IsClockRunning() const { return clock_ != 0; }
  // The last texts drawn: the status line (with its colour markup) and the title's font size.
  const std::string& GetStatusLine() const { return statusLine_; }
  int GetTitleFontSize() const { return titleFontSize_; }

 private:
  CPanelHost& Host() const;
  void StartRepeat();

  CGameApp* app_;
  CPanelHost* host_;
  CMatchPlayerList* list_ = nullptr;
  CLmNumberText* rank_ = nullptr;
  CLmNumberText* rest_ = nullptr;
  CLmPicture* division_ = nullptr;
  CLmCanvas* portrait_ = nullptr;
  CLmCanvas* title_ = nullptr;
  CLmCanvas* status_ = nullptr;
  std::uint64_t clock_ = 0;
  int elapsed_ = 0;
  std::string statusLine_;
  int titleFontSize_ = 0;
};
