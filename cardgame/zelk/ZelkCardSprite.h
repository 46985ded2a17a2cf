// This game's card sprites. CZelkCardSprite is the full card of the deal (108 of them plus the
// turned-up card): it knows where a card stands in the deck, in a hand, on the table and shown
// after the game, and can drop and renew its mouse bindings. CZelkSmallCardSprite is a 16 x 32
// miniature face laid out in rows of eight beside a player.
#pragma once

#include <cstdint>

#include "cardgame/template/CardSprite.h"

class CLmCanvas;

// Card image resources by size.
inline constexpr const char* kFace50 = "牌正面50x68";
inline constexpr const char* kFace71 = "牌正面71x96";
inline constexpr const char* kFace82 = "牌正面82x110";
inline constexpr const char* kFace98 = "牌正面98x132";
inline constexpr const char* kBack50 = "牌背面50x68";
inline constexpr const char* kBack71 = "牌背面71x96";
inline constexpr const char* kBack82 = "牌背面82x110";
inline constexpr const char* kBack98 = "牌背面98x132";

inline constexpr int kZelkDeckCards = 108;

// Blend colour that dims a marked, highlighted or shown card; 0xFF00FF is no tint.
inline constexpr std::uint32_t kCardTint = 0x50FF0000u;
inline constexpr std::uint32_t kNoTint = 0xFF00FFu;

class CZelkCardSprite : public CCardSprite {
 public:
  CZelkCardSprite();
  ~CZelkCardSprite() override;

  int Init() override;
  void Draw() override;
  int Reset() override;
  CardPoint* GetDeckPosition(CardPoint* out) override;
  CardPoint* GetHandPosition(CardPoint* out) override;
  CardPoint* GetTablePosition(CardPoint* out) override;
  int GetSideSpacing() override { return 15; }

  // ---- own virtual operations, in slot order ----
  // 1: the body's six mouse events go to "MainGame" as card commands; 0: they are removed.
  virtual void BindInput(int flag);

  bool IsShownCard() const { return shownFlag1 != 0 && shownFlag2 != 0; }
  bool IsInputBound() const { return inputBound_; }

  std::int32_t groupNumber = 0;  // 0 none, 1-9: arranged at the left of the own hand
  // Both set: a gone card is drawn dimmed above its table place, as the review of the last trick
  // shows it (shownFlag2: review mode on, shownFlag1: the card belongs to the trick shown).
  std::int32_t shownFlag1 = 0;
  std::int32_t shownFlag2 = 0;
  std::int32_t bombFlag = 0;  // part of a bomb-like play that flies in

 private:
  bool inputBound_ = false;
};

class CZelkSmallCardSprite : public CCardSprite {
 public:
  CZelkSmallCardSprite();
  ~CZelkSmallCardSprite() override;

  int Init() override;
  int OnMessage(EngineMessage* message) override;  // every message is taken as handled
  void Draw() override;
  int Reset() override;
  CardPoint* GetHandPosition(CardPoint* out) override;

  CLmCanvas* GetCanvas() const { return canvas_; }

  std::int32_t anchorX = 0;  // the row's anchor, set by the view
  std::int32_t anchorY = 0;
  std::int32_t rowStep = 16;  // between the cards of a row; closer on a narrow table

 private:
  CLmCanvas* canvas_ = nullptr;
};
