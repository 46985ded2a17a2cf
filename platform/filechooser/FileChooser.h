// The desktop's open-file dialog. It runs in a helper program of ours (zelk-filechooser, GTK 3)
// beside the program, so that no toolkit enters this process; the answer comes back into the
// asking thread's own wait, and the window goes on drawing while the player chooses.
#pragma once

#include <functional>
#include <string>

#include "platform/msg/Message.h"

namespace plat {

// Texts and paths are GBK, as the program keeps them.
struct FileChooserAsk {
  std::string title;
  std::string folder;      // where the dialog opens
  std::string filterName;  // the filter's name as shown, e.g. "Rep file(*.ovrep)"
  std::string pattern;     // the files the filter shows, e.g. "*.ovrep"
};

// The chosen file (a GBK path), or "" when the player cancelled or the dialog failed.
using FileChosen = std::function<void(const std::string& path)>;

// Shows the dialog over `parent` and returns at once; `done` runs later on the calling thread,
// from its message wait. False, without `done` ever running, when the helper cannot start or a
// dialog of this thread is still open. A helper that finds no display answers "".
bool ChooseFileToOpen(Hwnd parent, const FileChooserAsk& ask, FileChosen done);

// Whether a dialog of the calling thread is open.
bool IsFileChooserOpen();

// The helper program (GBK path); empty: "zelk-filechooser" beside the program.
void SetFileChooserProgram(const std::string& path);

}  // namespace plat
