// What the side panel asks of the application beyond its mirror: the connection, the game data,
// the chat hook, the hall, the wait text and the message box. The application class grows these
// in its own layer; each call here uses the application's operation where the class has it and
// answers as the frame level does (nothing, null, 0) where it has not.
#pragma once

#include <string>

#include "engine/runtime/EngineMessage.h"
#include "frame/app/GameApp.h"
#include "frame/app/HallChannel.h"
#if __has_include("frame/app/GameFrameWnd.h")
#include "frame/app/GameFrameWnd.h"
#endif

class CGameConnection;
class CGameData;

namespace sysbar_app {

template <class App>
CGameConnection* ConnectionOf(App* app) {
  if constexpr (requires { app->GetConnection(); }) {
    return app ? app->GetConnection() : nullptr;
  } else {
    return nullptr;
  }
}

template <class App>
CGameData* GameDataOf(App* app) {
  if constexpr (requires { app->GetGameData(); }) {
    return app ? app->GetGameData() : nullptr;
  } else {
    return nullptr;
  }
}

// Non-zero swallows the line.
template <class App>
int PreSendChat(App* app, char* buffer) {
  if constexpr (requires { app->PreSendChat(buffer); }) {
    return app ? app->PreSendChat(buffer) : 0;
  } else {
    return 0;
  }
}

template <class App>
bool SendTextToHall(App* app, const std::string& text, int value) {
  if constexpr (requires { app->SendTextToHall(text, value); }) {
    return app && app->SendTextToHall(text, value);
  } else if constexpr (requires { app->GetHallChannel()->SendTextToHall(text, value); }) {
    return app && app->GetHallChannel() && app->GetHallChannel()->SendTextToHall(text, value);
  } else {
    return false;
  }
}

// The main window fetches the notice text and hands it to "SubSystem" as 80000063.
template <class App>
void StartNotifyFetch(App* app) {
  if constexpr (requires { app->GetMainWnd()->StartNotifyFetch(); }) {
    if (app && app->GetMainWnd()) app->GetMainWnd()->StartNotifyFetch();
  }
}

// Show non-zero shows the wait text, 0 hides it.
template <class App>
void ShowStatusText(App* app, const char* text, int show) {
  const std::string shown = text ? text : "";
  if constexpr (requires { app->ShowStatusText(shown, show != 0); }) {
    if (app) app->ShowStatusText(shown, show != 0);
  }
}

// A timed message box with a face image and no answer messages.
template <class App>
void ShowMessageBox(App* app, const std::string& text, int seconds, int flags, const std::string& face) {
  if (!app) return;
  const EngineMessage none{};
  if constexpr (requires { app->ShowMessageBox(text, none, none, seconds, flags, face); }) {
    app->ShowMessageBox(text, none, none, seconds, flags, face);
  } else {
    (void)flags;
    (void)face;
    app->ShowMessageBox(text, seconds);
  }
}

}  // namespace sysbar_app
