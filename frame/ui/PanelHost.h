// What the side panel's lists, bars and dialogs need of the frame that holds them: the server
// link, the player details board, portraits, the clipboard, the frame's message boxes, the wait
// text and the hall. The system bar answers it from the application and the GameFrame; a list
// made without any (NullPanelHost) has no link, so its requests fail and it shows nothing.
#pragma once

#include <cstdint>
#include <string>

#include "engine/objects/EngineRecords.h"

class CGameApp;
class CGameConnection;
class CLmSceneObject;
class CSkinScrollBar;

class CPanelHost {
 public:
  virtual ~CPanelHost() = default;
  virtual CGameApp* GetApp() = 0;
  virtual CGameConnection* GetConnection() = 0;
  // The details board of a user (flag 1: ask the server for them).
  virtual void ShowPlayerInfo(int userId, int flag) = 0;
  // Resource name of a portrait: size type 1 is 32 x 32 (rows of a list), 2 is 48 x 48.
  virtual std::string GetPortraitImage(int character, int sizeType) = 0;
  // The call-player notice shown locally, as the other players see it (40-byte record).
  virtual void EchoCallPlayer(const std::uint8_t* record) = 0;
  // The desktop clipboard (the rich edit's host); false when it cannot be opened.
  virtual bool SetClipboardText(const std::string& text);
  // The frame's in-window box; `ok` (may be null) goes out when it is answered with OK.
  virtual void ShowMessageBox(const std::string& text, const EngineMessage* ok, int seconds, int flags,
                              const std::string& face) = 0;
  // The common wait text around a blocking request (on = 1 shows, 0 takes it away).
  virtual void ShowStatusText(const std::string& text, int on) = 0;
  // The hall opens the page (value 1).
  virtual bool SendTextToHall(const std::string& text, int value) = 0;
  // Seconds since the match started, negated (0 or more: not started).
  virtual int GetMatchStartValue() = 0;
};

// The host of a list made without a frame: no application, no link, nothing shown.
CPanelHost& NullPanelHost();

// A horizontal or vertical skinned scroll bar that reports to `owner`, skinned from the engine's
// string properties (22-26 vertical, 27-31 horizontal: track, thumb, grip, first and second
// arrow). Length is its extent along the axis; across it takes the track image's size.
CSkinScrollBar* MakeSkinScrollBar(CLmSceneObject* owner, bool vertical, int length);

// atoi of a typed amount, except that a value beyond 32 bits is refused (false) instead of
// wrapping; text without leading digits gives 0.
bool ParseAmount(const std::string& text, int& value);
