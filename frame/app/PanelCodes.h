// The codes the application sends the panels of the table window. The panels' other codes stay
// with them; these live here because the application sends them and cannot see the panels.
#pragma once

// To "SubSystem", the side panel.
namespace sysbar_code {
inline constexpr int kStopClock = 80000026;
inline constexpr int kSignUpCount = 80000028;  // param1: the count (the table view reads match data)
inline constexpr int kChatLine = 80000057;
inline constexpr int kUserChat = 80000058;
inline constexpr int kChatRecord = 80000059;
inline constexpr int kAdvertUrl = 80000060;
inline constexpr int kAmuletNotice = 80000061;
inline constexpr int kNotifyText = 80000063;
}  // namespace sysbar_code

// To "MainGame", the table view.
namespace table_code {
inline constexpr int kMatchData = 80000028;
inline constexpr int kAmuletNotice = 80000061;
}  // namespace table_code

// To "AdvertBar" and "UserListBar".
namespace advert_code {
inline constexpr int kRedrawHistory = 80000054;
}  // namespace advert_code
namespace userlist_code {
inline constexpr int kRebuild = 80000055;
inline constexpr int kClearWatch = 80000056;
}  // namespace userlist_code
