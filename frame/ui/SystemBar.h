// CSystemBar ("SubSystem"): the side panel of the table window. It creates and stacks the bars of
// the panel (operate, advert, match list, user list, chat box, input bar), receives the panel
// events of the frame, the application and the bars, and turns table, seat and safe-box
// notifications into notice lines of the chat box. Chat sending and showing live here too.
//
// Children are always found by their engine names, never kept as pointers: a bar that is missing
// (a match client has no advert or user list bar) makes every step that addresses it a no-op.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/objects/LmRectObject.h"
#include "frame/app/FrameRecords.h"
#include "frame/app/PanelCodes.h"
#include "platform/core/Gbk.h"

class CGameApp;
class CGameConnection;
class CLmCanvas;
class CLmObject;
class CChatBox;
class CInputBar;
class CPanelHost;

// Panel event codes of "SubSystem" (the same numbers mean other things at other receivers).
namespace sysbar_code {
inline constexpr int kClearChat = 19840395;
inline constexpr int kToggleFace = 19840396;
inline constexpr int kScreenshot = 19840397;
inline constexpr int kComplaint = 19840398;
inline constexpr int kQuickDeposit = 19840399;
inline constexpr int kUserInfo = 19840401;
inline constexpr int kPlayerEnter = 80000014;
inline constexpr int kLookerEnter = 80000015;
inline constexpr int kPlayerLeave = 80000016;
inline constexpr int kLookerLeave = 80000017;
inline constexpr int kRandomTable = 80000018;
inline constexpr int kRebuildUsers = 80000019;
inline constexpr int kTableMoved = 80000020;
inline constexpr int kSafeBoxNotice = 80000021;
inline constexpr int kRankList = 80000022;
inline constexpr int kStartClock = 80000025;
inline constexpr int kMatchInfo = 80000030;
inline constexpr int kForwardedNotice = 80000062;
inline constexpr int kFaceCode = 80000064;
inline constexpr int kFaceCodeToInput = 80000065;
inline constexpr int kSendTyped = 80000066;
inline constexpr int kSendText = 80000067;
inline constexpr int kTogglePhrases = 80000068;
inline constexpr int kSendPhrase = 80000069;
inline constexpr int kClearList = 80000074;
}  // namespace sysbar_code

// Engine names of the panel's children (spelled as the skin and the other bars expect).
inline constexpr char kSubSystemName[] = "SubSystem";
inline constexpr char kOperateBarName[] = "OpereateBar";
inline constexpr char kAdvertBarName[] = "AdvertBar";
inline constexpr char kMatchListBarName[] = "MatchListBar";
inline constexpr char kUserListBarName[] = "UserListBar";
inline constexpr char kChatBoxName[] = "ChatBox";
inline constexpr char kInputBarName[] = "InputBar";
inline constexpr char kFaceButtonName[] = "系统栏表情按钮";
inline constexpr char kSafeBoxButtonName[] = "系统栏划银按钮";

// What the panel needs of the world outside the engine: the screen capture, the hall and the main
// window (the flood guard and the screenshot name read plat::Clock()). The program uses the
// default one (DefaultSystemBarServices()); tests install fakes.
class CSystemBarServices {
 public:
  virtual ~CSystemBarServices() = default;
  virtual bool CaptureScreenToJpeg(const std::string& path, int quality);
  virtual bool BuildDirectory(const std::string& path);
  // The hall opens the text (a page address) it is given with value 1.
  virtual bool SendTextToHall(CGameApp* app, const std::string& text, int value);
  // The main window fetches the notice text and hands it back as 80000063.
  virtual void StartNotifyFetch(CGameApp* app);
  // The host of the advice page (game INI [Service] AdviceHost).
  virtual std::string GetAdviceHost(CGameApp* app);
};
CSystemBarServices& DefaultSystemBarServices();

class CSystemBar : public CLmRectObject {
 public:
  explicit CSystemBar(CGameApp* app = nullptr);
  ~CSystemBar() override;

  int OnCreate() override;
  int OnMessage(EngineMessage* message) override;
  void Layout() override;
  void Refresh() override;

  // ---- own virtual operations, in slot order ----
  virtual void ReservedHook() {}
  virtual void UpdateMatchTime();
  virtual void ClearChat();
  virtual void SaveScreenshot();
  virtual void OpenComplaintPage();
  virtual void ToggleFacePanel();
  virtual void InsertFaceCode(const char* code, LmParam unused, int toInput);
  virtual void SendChat(const char* text);
  virtual void ShowUserChat(const std::uint8_t* record, std::size_t length);
  virtual void ShowChatRecord(const std::uint8_t* record, std::size_t length);
  virtual void ShowNotifyText(const char* text);
  virtual void OnMatchInfo(LmParam param1) { (void)param1; }
  virtual CLmObject* CreateAdvertBar();
  virtual CLmObject* CreateOperateBar();
  virtual CLmObject* CreateUserListBar();
  virtual CLmObject* CreateMatchListBar();
  virtual CLmObject* CreateChatBox();
  virtual CLmObject* CreateInputBar();
  virtual int GetAdvertBarHeight();
  virtual int GetOperateBarHeight();
  virtual int GetMatchListBarHeight();
  virtual int GetUserListBarHeight();
  virtual int GetUserRowHeight();
  virtual int GetChatBoxHeight();
  virtual int GetInputBarHeight();
  virtual void LoadQuickPhrases();
  virtual void ShowQuickDepositPanel();
  virtual void ReloadDepositPresets();
  virtual void ShowAmuletNotice(const std::uint8_t* record, std::size_t length);
  virtual void OnForwardedNotice(LmParam param1) { (void)param1; }
  virtual void OnPlayerEnter(UserRecord* user);
  virtual void OnPlayerLeave(UserRecord* user);
  virtual void OnLookerEnter(UserRecord* user);
  virtual void OnLookerLeave(UserRecord* user);
  virtual void OnRandomTable();
  virtual void OnTableMoved();
  virtual void OnSafeBoxNotice(const std::uint8_t* record, std::size_t length);

  // ---- wiring (not part of the slot table) ----
  void SetApp(CGameApp* app) { app_ = app; }
  CGameApp* GetApp() const { return app_; }
  // The connection requests go through; the application's when none was set.
  void SetConnection(CGameConnection* connection) { connection_ = connection; }
  CGameConnection* GetConnection() const;
  void SetServices(CSystemBarServices* services) { services_ = services; }
  // What the lists and dialogs of the panel need of the frame; set before the bar is registered,
  // since the bars are made then. Without one the panel's own, on the application, serves.
  void SetPanelHost(CPanelHost* host) { panelHost_ = host; }
  CPanelHost* GetPanelHost() const;
  CSystemBarServices& Services() const;

  std::uint32_t GetLastChatTick() const { return lastChatTick_; }
  CLmCanvas* GetBackdrop() const { return backdrop_; }
  CChatBox* GetChatBox();
  CInputBar* GetInputBar();
  // The named child, or null.
  CLmObject* FindChild(const char* name);

  // Chat limits: bytes a line may have before the request's own field cut.
  static constexpr int kMemberChatBytes = 250;
  static constexpr int kChatBytes = 60;
  static constexpr std::uint32_t kChatFloodMs = 2000;

 protected:
  // The short forms of the notices: a kind-bit-3 room and a seated user.
  bool ShortNoticeForm() const;
  // Height of a named skin image (0 when it is missing).
  int ImageHeight(const char* name);
  // A frame-built line for the chat box: through CGameApp::AddChatText, which hands it back to
  // "SubSystem" as 80000057.
  void AddChatText(const std::string& text);
  void ClearScoreHistory();

 private:
  CGameApp* app_ = nullptr;
  CGameConnection* connection_ = nullptr;
  CSystemBarServices* services_ = nullptr;
  CPanelHost* panelHost_ = nullptr;
  std::unique_ptr<CPanelHost> ownHost_;
  std::uint32_t lastChatTick_ = 0;
  bool hasSentChat_ = false;  // the tick is only a time once a line went out
  CLmCanvas* backdrop_ = nullptr;
};

// The frame's texts are formatted with the platform's printf into a string.
using plat::Format;
