// This game's level of the notification sink: game start and end, table snapshots, plays and
// passes, the surrender messages and the bomb reward; everything else goes to the card level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardgame/template/CardNotify.h"

class CZelkApp;
class CZelkGameData;
class CZelkGameView;

constexpr std::size_t kThrowRecordBytes = 320;

// A play as the view takes it: 320 bytes, the record's bytes first (a longer record is cut), the
// card ids it does not carry -1.
void MakeWholeThrowRecord(const std::uint8_t* data, std::size_t length, std::uint8_t out[kThrowRecordBytes]);

class CZelkNotify : public CCardNotify {
 public:
  CZelkNotify(CZelkApp& app, INotifyOwner* owner, CZelkGameData* gameData);
  ~CZelkNotify() override = default;

  int OnNotify(int code, const std::uint8_t* data, std::size_t length) override;
  void OnPlayerLeft(const std::uint8_t* data) override;
  void OnTableGameRecord(const std::uint8_t* data) override;

  // ---- Added ----
  virtual void OnGameStart(const std::uint8_t* data, std::size_t length);

  // The game's handlers of the dispatch table.
  void OnGameEnd(const std::uint8_t* data, std::size_t length);
  void OnScoreUpdate(const std::uint8_t* data);
  void OnTableState(const std::uint8_t* data, std::size_t length);
  void OnSurrenderAsk(const std::uint8_t* data);
  void OnSurrenderAnswer(const std::uint8_t* data);
  void OnBombReward(const std::uint8_t* data);

  // The bomb reward of the last 401200, kept here while the view is not there.
  int GetBombReward() const { return bombReward_; }

 protected:
  CZelkGameView* GameView() const;
  // The game view's side of the handlers; nothing without a view.
  void ViewGameStart(const std::uint8_t* data, std::size_t length);
  void ViewGameEnd();
  void ViewScoreNotice(const std::uint8_t* data);
  void ViewResetTable();
  void ViewRefreshBoards();
  void ViewCardsThrown(const std::uint8_t* record);
  void ViewSurrenderAsk(const std::uint8_t* data);
  void ViewSurrenderAnswer(const std::uint8_t* data);
  void ViewSetBombReward(int reward);
  int ViewBombReward() const;
  void UpdateMatchTime();

 private:
  CZelkApp& zelkApp_;
  CZelkGameData* data_;
  int bombReward_ = 0;
};
