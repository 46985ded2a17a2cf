// What the side panel asks of the application beyond its mirror: the connection, the game data,
// the chat hook, the hall, the wait text and the message box, each safe to call without an
// application (tests, or a panel made before the application is wired).
#pragma once

#include <string>

#include "engine/runtime/EngineMessage.h"
#include "frame/app/GameApp.h"
#include "frame/app/GameFrameWnd.h"
#include "frame/app/HallChannel.h"

class CGameConnection;
class CGameData;

namespace sysbar_app {

inline CGameConnection* ConnectionOf(CGameApp* app) { return app ? app->GetConnection() : nullptr; }

inline CGameData* GameDataOf(CGameApp* app) { return app ? app->GetGameData() : nullptr; }

// Non-zero swallows the line.
inline int PreSendChat(CGameApp* app, const char* buffer) { return app ? app->PreSendChat(buffer) : 0; }

inline bool SendTextToHall(CGameApp* app, const std::string& text, int value) {
  frame::HallChannel* hall = app ? app->GetHallChannel() : nullptr;
  return hall && hall->SendTextToHall(text, value);
}

// The main window fetches the notice text and hands it to "SubSystem" as 80000063.
inline void StartNotifyFetch(CGameApp* app) {
  if (CGameFrameWnd* window = app ? app->GetMainWnd() : nullptr) window->StartNotifyFetch();
}

// Show non-zero shows the wait text, 0 hides it.
inline void ShowStatusText(CGameApp* app, const char* text, int show) {
  if (app) app->ShowStatusText(text ? text : "", show != 0);
}

// A timed message box with a face image and no answer messages.
inline void ShowMessageBox(CGameApp* app, const std::string& text, int seconds, int flags, const std::string& face) {
  if (app) app->ShowMessageBox(text, EngineMessage{}, EngineMessage{}, seconds, flags, face);
}

}  // namespace sysbar_app
