// CZelkPlayerBoard: this game's name plate at one of the four seats: portrait and name, the score
// with its count-up, the cards and points left, a bomb counter, the badge, the pass and place
// marks, and the large portrait shown while the players wait for a game.
#pragma once

#include <cstdint>

#include "cardgame/template/CardPlayerBoard.h"

class CLmCanvas;
class CLmPicture;
class CLmNumberText;

// The board's own message: the score count-up has arrived.
inline constexpr int kBoardScoreArrived = 80000004;

class CZelkPlayerBoard : public CCardPlayerBoard {
 public:
  CZelkPlayerBoard();
  ~CZelkPlayerBoard() override;

  int OnMessage(EngineMessage* message) override;
  void Build(int seat) override;
  void BindSeat(int chair) override;
  void UnbindSeat() override;
  void ResetForGame() override;
  void DrawPlate() override;
  void Layout() override;
  void PlaceSign() override;
  CardPoint* GetAnchor(int kind, CardPoint* out) override;
  void AddScore(int value) override;
  void SetAutoPlay(int flag) override;
  void SetOffline(int flag) override;

  // ---- own virtual operations, in slot order ----
  virtual void LayoutScore();
  virtual void ShowBombCount(int n);

  // ---- plain operations of the table view ----
  void SetScore(int n);
  void SetPoints(int n);
  void HidePoints();
  int GetRestCardsWidth();
  void ShowPass();
  void HidePass();
  void ShowPlace(int n);
  void HidePlace();
  void ShowPortrait();
  void HidePortrait();
  bool IsPortraitShown() const;

  // The partnership mark: picks the plate frame (set by the table view).
  void SetTeamMark(int flag) { teamMark = flag; }
  int GetTeamMark() const { return teamMark; }
  // The plate frame DrawPlate used last (-1 before any).
  int GetPlateFrame() const { return plateFrame_; }
  int GetBombCount() const { return bombCount_; }

  CLmNumberText* GetScoreDigits() const { return scoreDigits; }
  CLmCanvas* GetBombCanvas() const { return bombCanvas; }
  CLmPicture* GetPlaceMark() const { return placeMark; }
  CLmPicture* GetPassMark() const { return passMark; }
  CLmCanvas* GetPortraitCanvas() const { return portraitCanvas; }
  CLmNumberText* GetPointsDigits() const { return pointsDigits; }

 protected:
  // The badge of SetAutoPlay/SetOffline with the given animation.
  void ShowBadge(int flag, const char* animation);
  void PlaceMarks();

  CLmNumberText* scoreDigits = nullptr;
  CLmCanvas* bombCanvas = nullptr;
  std::int32_t teamMark = 0;
  CLmPicture* placeMark = nullptr;
  CLmPicture* passMark = nullptr;
  CLmCanvas* portraitCanvas = nullptr;
  CLmNumberText* pointsDigits = nullptr;

 private:
  int plateFrame_ = -1;
  int bombCount_ = 0;
};
