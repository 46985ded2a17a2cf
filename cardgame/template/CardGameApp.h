// The card-game level of the application: the replay file type, the replay path on the command
// line, the notice when the network fails, the few queries the card view asks of the application,
// and the frame's boxes and relays carried to the GameFrame (which this level may see).
#pragma once

#include <memory>
#include <string>

#include "frame/app/GameApp.h"
#include "frame/ui/GameFrame.h"
#include "frame/ui/TableScene.h"

class CGameFrame;
class CGameFrameHost;
class CTableHost;

class CCardGameApp : public CGameApp {
 public:
  CCardGameApp(std::string gameName, int defaultPort, int versionMajor, int versionMinor,
               std::string programDir = {});
  ~CCardGameApp() override;

  bool InitInstance() override;
  int ExitInstance() override;
  // Plays one of the executable's sounds when sound effects are on; 0 otherwise.
  int PlaySound(int resourceId, unsigned flags) override;
  bool IsRecordingEnabled() const override { return false; }
  int IsSoundEffectOn() const override { return 0; }
  CLmRectObject* CreateGameFrame() override;

  // ---- Virtual operations added by this level, in slot order ----
  // Looks for an existing replay file after the program's own path on the command line.
  virtual void ParseReplayCommandLine();
  virtual void OnNetworkFailure();
  virtual int IsCardViewAskRejected() const { return 0; }
  virtual int GetTurnSeconds() { return 20; }
  virtual int GetLevelValue() { return 0; }
  virtual int GetSeatCardSlots() const { return 64; }

  // The replay file type: a desktop entry and a MIME type for ".ovrep" under the user's data folder.
  void RegisterReplayFileType();
  // Writes the association; failures are skipped silently.
  void RegisterFileAssociation(const std::string& extension, const std::string& typeName,
                               const std::string& description, const std::string& iconPath);

  const std::string& GetReplayPath() const { return replayPath_; }
  // The process's command line as the replay parse sees it: the program's full path, then the
  // arguments, each double-quoted (main sets it).
  void SetProcessCommandLine(std::string line) { processLine_ = std::move(line); }
  // The data folder the file type goes to (tests point it elsewhere); empty: the user's.
  void SetAssociationFolder(std::string folder) { associationFolder_ = std::move(folder); }

  CGameFrame* GetFrame() const;
  // What the GameFrame and the table scene reach the window and the program through.
  CGameFrameHost* GetFrameHost();
  CTableHost* GetTableHostOfApp();
  // Gives the frame the table view's idle-limit reader.
  static void InstallIdleLimitReader(CGameFrame& frame);

  // ---- The GameFrame's side of the frame's hooks ----
  void FrameShowMessageBox(const std::string& text, const EngineMessage& okMessage, const EngineMessage& cancelMessage,
                           int seconds, int flags, const std::string& face) override;
  void FrameShowUrlMessageBox(const std::string& text, const std::string& url, int urlFlag, int seconds, int flags,
                              const std::string& face, const std::string& okImage,
                              const std::string& cancelImage) override;
  void ShowQuitMessageBox(const std::string& text, int seconds, int flags, const std::string& face) override;
  void ForwardNotification(int code, const std::uint8_t* data, std::size_t length) override;
  void FrameLookerEnter(const std::uint8_t* userRecord, std::size_t size) override;
  bool FrameShowMatchCloseBoard() override;
  bool FrameExitDecision() override;
  void FrameShowUser(const std::uint8_t* userRecord, std::size_t size) override;
  bool FrameMinSize(int& width, int& height) override;
  void FrameAdvertInit() override;
  void FrameEnterReply(int which) override;
  void FrameMatchInfo(const std::uint8_t* reply, std::size_t length) override;
  // The match status replies go to the frame, which shows their boards.
  void OnMatchNoSignUp(const std::uint8_t* reply, std::size_t length) override;
  void OnMatchWashout(const std::uint8_t* reply, std::size_t length) override;
  void OnMatchEnd(const std::uint8_t* reply, std::size_t length) override;
  void OnMatchLate(const std::uint8_t* reply, std::size_t length) override;
  void OnMatchStarted(const std::uint8_t* reply, std::size_t length) override;
  void OnMatchSystemCancel(const std::uint8_t* reply, std::size_t length) override;
  void OnMatchSelfCancel(const std::uint8_t* reply, std::size_t length) override;
  void OnMatchWaitSignUpCheck(const std::uint8_t* reply, std::size_t length) override;
  void OnMatchSystemRejected(const std::uint8_t* reply, std::size_t length) override;
  void CloseMainWindow() override;
  void RefreshPlayerBoard() override;
  void OnRankListSorted() override;
  void OnSafeBoxNotice(const std::uint8_t* data, std::size_t size) override;
  void ForwardNotice(const std::uint8_t* data, std::size_t size) override;
  bool AskYesNo(const std::string& text) override;
  bool HasInputBar() const override;
  void ShowSilverOffer(const std::string& text, int amount, int seconds, int flags, const std::string& face) override;

 protected:
  // A game's own host (built on TCardAppHost, CardGameAppHost.h) in place of the card-game one;
  // installed before the frame is made.
  template <class Host>
  void UseAppHost(std::unique_ptr<Host> host) {
    tableHost_ = host.get();
    host_ = std::move(host);
  }

 private:
  std::string replayPath_;
  std::string processLine_;
  std::string associationFolder_;
  std::unique_ptr<CGameFrameHost> host_;
  CTableHost* tableHost_ = nullptr;
};
