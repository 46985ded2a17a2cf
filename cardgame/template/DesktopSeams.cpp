/*
 * Puts the desktop's services behind the global seams and reports the first one still empty. The
 * check only asks whether each seam is filled and calls none of the services, so it can run before
 * a window exists.
 */
#include "cardgame/template/DesktopSeams.h"

#include "engine/objects/LmDesktopHosts.h"
#include "engine/objects/LmObject.h"
#include "engine/objects/LmRichEdit.h"
#include "frame/app/ReplayChooser.h"
#include "frame/app/Screenshot.h"
#include "frame/ui/ChatRichEdit.h"
#include "platform/filechooser/FileChooser.h"

void InstallDesktopSeams(std::function<plat::Hwnd()> mainWindow) {
  InstallLmDesktopHosts(mainWindow);
  InstallDesktopChatUrlOpener();
  SetReplayFileChooser([mainWindow](const std::string& folder, std::function<void(const std::string&)> chosen) {
    // A second press while the dialog is open: the dialog is there already.
    if (plat::IsFileChooserOpen()) return true;
    const plat::FileChooserAsk ask{kReplayChooserTitle, folder, kReplayChooserFilter, kReplayChooserPattern};
    // The window is asked for at each opening, not at installation; an empty getter gives 0.
    return plat::ChooseFileToOpen(mainWindow ? mainWindow() : 0, ask, std::move(chosen));
  });
  // This move must stay last: the calls above still copy `mainWindow`, and moving it sooner would
  // hand them an empty getter.
  InstallWindowCaptureSource(std::move(mainWindow));
}

std::string MissingDesktopSeam() {
  if (!GetLmRichHost()) return "rich edit host";
  if (!HasLmCursorClip()) return "cursor clip";
  if (!HasChatUrlOpener()) return "chat link opener";
  if (!HasScreenCaptureSource()) return "screenshot capture source";
  if (!HasReplayFileChooser()) return "replay file chooser";
  return {};
}
