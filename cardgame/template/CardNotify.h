// The card-game level of the notification sink: the card-game codes go to the table view or the
// game-data holder, the rest to the frame's sink; every notification is then offered to the replay
// recorder once (only when the application records and does not replay), and the last one handled
// is remembered for the exception report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/app/GameNotify.h"

class CCardGameApp;
class CCardGameView;

class CCardNotify : public CGameNotify {
 public:
  CCardNotify(CCardGameApp& app, INotifyOwner* owner, CGameData* gameData);
  ~CCardNotify() override = default;

  int OnNotify(int code, const std::uint8_t* data, std::size_t length) override;
  // Stores the last-notification record; returns the tick it stored.
  void OnNotifyDone(int code, const std::uint8_t* data, std::size_t length) override;
  void OnSeatInfo(const std::uint8_t* data) override { CGameNotify::OnSeatInfo(data); }

  // ---- Forwarders, in dispatch-table order ----
  virtual int OnPlayerStarted(const std::uint8_t* data);
  virtual int OnGameMessage(const std::uint8_t* data);
  virtual int OnPlayerOffline(const std::uint8_t* data);
  virtual int OnCardViewAsk(const std::uint8_t* data);
  virtual int OnCardViewAnswer(const std::uint8_t* data);
  virtual int OnShowCards(const std::uint8_t* data);
  virtual int OnPassed(const std::uint8_t* data);
  virtual int OnCardsThrown(const std::uint8_t* data);
  virtual int OnTurn(const std::uint8_t* data);
  virtual int OnPlayPhase(const std::uint8_t* data);
  virtual int OnScoresChanged();

  // The last-notification record.
  int GetLastCardCode() const { return lastCode_; }
  int GetLastGameMessage() const { return lastGameMessage_; }
  std::size_t GetLastCardLength() const { return lastLength_; }
  std::uint32_t GetLastCardTick() const { return lastTick_; }
  // The sink is made with the application, before the main window that owns its output exists.
  void SetOwner(INotifyOwner* owner) { owner_ = owner; }

 protected:
  // The table view ("MainGame"), or null when it is not there (yet).
  CCardGameView* View() const;
  CCardGameApp& CardApp() const { return cardApp_; }
  // Hands the notification to the view's recorder when the application records and is not
  // replaying.
  void OfferToRecorder(int code, const std::uint8_t* data, std::size_t length);
  // The view's side of each forwarder; 0 without a view.
  int ViewPlayerStarted(int chair);
  int ViewGameMessage(const std::uint8_t* data);
  int ViewPlayerOffline(int userId);
  int ViewCardViewAsk(const std::uint8_t* data);
  int ViewCardViewAnswer(const std::uint8_t* data);
  int ViewShowCards(const std::uint8_t* data);
  int ViewPassed(const std::uint8_t* data);
  int ViewCardsThrown(const std::uint8_t* data);
  int ViewTurn(const std::uint8_t* data);
  int ViewTurn2(const std::uint8_t* data);
  int ViewRefreshAllBoards();
  void RecordToView(int code, const std::uint8_t* data, std::size_t length);
  // The least length a card-game code's record needs; 0 when any will do.
  static std::size_t CardMinimumLength(int code);

 private:
  CCardGameApp& cardApp_;
  int lastCode_ = 0;
  int lastGameMessage_ = 0;
  std::size_t lastLength_ = 0;
  std::uint32_t lastTick_ = 0;
};
