// The player's file chooser for replays, reached through a global seam: the program installs the
// desktop's dialog and start-up refuses to go on without a chooser; tests install their own.
#pragma once

#include <functional>
#include <string>

// Opens the chooser in `folder` (GBK); `chosen` gets the GBK path or "" when the player cancelled,
// now or later from the thread's message wait. False when no chooser could be shown.
using ReplayFileChooser =
    std::function<bool(const std::string& folder, std::function<void(const std::string&)> chosen)>;

void SetReplayFileChooser(ReplayFileChooser chooser);  // null: none
bool HasReplayFileChooser();
// Through the installed chooser; false (and `chosen` never runs) without one or when it fails.
bool ChooseReplayFileWithSeam(const std::string& folder, std::function<void(const std::string&)> chosen);

// What the chooser offers.
constexpr const char* kReplayChooserTitle = "打开录像";
constexpr const char* kReplayChooserFilter = "Rep file(*.ovrep)";
constexpr const char* kReplayChooserPattern = "*.ovrep";
// The box when the chooser could not be shown.
constexpr const char* kReplayChooserFailedText = "无法打开选择录像文件的窗口。";
