#include "cardgame/template/DesktopSeams.h"

#include "engine/objects/LmDesktopHosts.h"
#include "engine/objects/LmObject.h"
#include "engine/objects/LmRichEdit.h"
#include "frame/app/Screenshot.h"
#include "frame/ui/ChatRichEdit.h"

void InstallDesktopSeams(std::function<plat::Hwnd()> mainWindow) {
  InstallLmDesktopHosts(mainWindow);
  InstallDesktopChatUrlOpener();
  InstallWindowCaptureSource(std::move(mainWindow));
}

std::string MissingDesktopSeam() {
  if (!GetLmRichHost()) return "rich edit host";
  if (!HasLmCursorClip()) return "cursor clip";
  if (!HasChatUrlOpener()) return "chat link opener";
  if (!HasScreenCaptureSource()) return "screenshot capture source";
  return {};
}
