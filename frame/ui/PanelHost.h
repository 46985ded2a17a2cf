// What the side panel's lists, bars and dialogs need of the frame that holds them: the server
// link, the player details board, portraits, the clipboard, the frame's message boxes, the wait
// text and the hall. The GameFrame installs the real one; without it every call is a quiet no-op
// (requests fail, boxes are not shown), which is also what the headless tests start from.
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
  virtual CGameApp* GetApp() { return nullptr; }
  virtual CGameConnection* GetConnection() { return nullptr; }
  // The details board of a user (flag 1: ask the server for them).
  virtual void ShowPlayerInfo(int userId, int flag) { (void)userId; (void)flag; }
  // Resource name of a portrait: size type 1 is 32 x 32 (rows of a list), 2 is 48 x 48.
  virtual std::string GetPortraitImage(int character, int sizeType) {
    (void)character; (void)sizeType;
    return {};
  }
  // The call-player notice shown locally, as the other players see it (40-byte record).
  virtual void EchoCallPlayer(const std::uint8_t* record) { (void)record; }
  // False when the clipboard cannot be opened.
  virtual bool SetClipboardText(const std::string& text);
  // The frame's in-window box; `ok` (may be null) goes out when it is answered with OK.
  virtual void ShowMessageBox(const std::string& text, const EngineMessage* ok, int seconds, int flags,
                              const std::string& face) {
    (void)text; (void)ok; (void)seconds; (void)flags; (void)face;
  }
  // The common wait text around a blocking request (on = 1 shows, 0 takes it away).
  virtual void ShowStatusText(const std::string& text, int on) { (void)text; (void)on; }
  // The hall opens the page (value 1).
  virtual bool SendTextToHall(const std::string& text, int value) {
    (void)text; (void)value;
    return false;
  }
  // Seconds since the match started, negated (0 or more: not started).
  virtual int GetMatchStartValue() = 0;
};

// The quiet host used when none was given.
CPanelHost& NullPanelHost();

// A horizontal or vertical skinned scroll bar that reports to `owner`, skinned from the engine's
// string properties (22-26 vertical, 27-31 horizontal: track, thumb, grip, first and second
// arrow). Length is its extent along the axis; across it takes the track image's size.
CSkinScrollBar* MakeSkinScrollBar(CLmSceneObject* owner, bool vertical, int length);

// atoi of a typed amount, except that a value beyond 32 bits is refused (false) instead of
// wrapping; text without leading digits gives 0.
bool ParseAmount(const std::string& text, int& value);
