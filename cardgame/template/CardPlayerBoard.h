// CCardPlayerBoard: the name plate of one seat: small portrait and name (in a match also the match
// score), a badge for auto play, offline or the rank tier, a sign picture beside the plate and the
// count of cards left in the hand. The view builds one per seat, binds it to the chair sitting
// there and drives it through the virtual operations below; this game's board replaces several.
#pragma once

#include <cstdint>

#include "cardgame/template/CardViewCommands.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmRectObject.h"

class CGameApp;
class CLmCanvas;
class CLmPicture;
class CLmNumberText;
struct CardPoint;

class CCardPlayerBoard : public CLmControl {
 public:
  CCardPlayerBoard();
  ~CCardPlayerBoard() override;

  int OnMessage(EngineMessage* message) override;

  // ---- own virtual operations, in slot order ----
  virtual CGameApp* GetApplication();
  virtual void Build(int seat);
  virtual void BindSeat(int chair);
  virtual void UnbindSeat();
  virtual void ResetForGame();
  virtual void DrawPlate();
  virtual void Layout();
  virtual void PlaceSign();
  virtual void SetTurn(int flag);
  virtual void ShowReady();
  virtual void HideReady();
  virtual void ShowSign(const char* imageName);
  virtual void HideSign();
  virtual CardPoint* GetAnchor(int kind, CardPoint* out);
  virtual void AddScore(int value);
  virtual void ShortenName(const char* source, char* destination);
  virtual void SetMatchScore(int score, int second);
  virtual void SetAutoPlay(int flag);
  virtual void SetOffline(int flag);
  virtual int IsOffline();
  virtual void HideBadge();
  virtual void SetRestCards(int n);
  virtual void MoveRestCards(int x, int y);
  virtual void SetSeat(int seat);

  // Size of the rest-card digits, 0 without them.
  int GetChildWidth();
  int GetChildHeight();

  int GetChair() const { return chair; }
  int GetSeat() const { return seat; }
  int GetTurnFlag() const { return turnFlag; }
  int GetHoverFlag() const { return hoverFlag; }
  int GetNameOffset() const { return nameOffset; }
  // The match score the plate shows and the value handed with it.
  int GetMatchScore() const { return matchScore; }
  int GetMatchSecond() const { return matchSecond; }
  CLmCanvas* GetPlate() const { return plate; }
  CLmPicture* GetBadge() const { return badge; }
  CLmPicture* GetSign() const { return sign; }
  CLmNumberText* GetRestDigits() const { return restDigits; }

 protected:
  // The template's own unbinding, which the destructor runs whatever a derived board replaces.
  void UnbindSeatBase();
  // Shows the rank tier when the bound chair has one, else hides the badge.
  void ShowRankOrHide(bool setOpacity);
  // A blinking state picture in the badge while `flag` holds, else the rank again.
  void ShowStateBadge(const char* image, int flag);
  LmRect Area();
  int ChairCount();

  std::int32_t turnFlag = 0;
  std::int32_t chair = -1;
  std::int32_t seat = -1;
  std::int32_t nameOffset = 0;
  CLmCanvas* plate = nullptr;
  CLmPicture* badge = nullptr;
  CLmPicture* sign = nullptr;
  CLmNumberText* restDigits = nullptr;
  std::int32_t offlineFlag = 0;
  std::int32_t hoverFlag = 0;
  std::int32_t matchScore = 0;
  std::int32_t matchSecond = 0;
};
