// The client's one link to the game server: direct or proxy connect with the game channel's
// greeting, the enciphered codec under the link key from configuration, the blocking request call
// with per-request time-outs and texts, the reply-time statistics and the version check.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pexlib/PexProxySocket.h"
#include "pexlib/PexSocket.h"
#include "rules/WireCodes.h"

class CGameApp;

constexpr std::uint32_t kReplyNotConnected = 1031;
constexpr std::uint32_t kReplyTimedOut = 1030;
constexpr char kGameChannelGreeting[] = "Hello! Game Channel.";

// The link key setting: 32 hex digits → 16 bytes. False when malformed.
bool ParseLinkKey(const std::string& hex, std::vector<std::uint8_t>& key);

class CGameConnection : public CPexSocket {
 public:
  explicit CGameConnection(CGameApp* app);
  ~CGameConnection() override;

  // The link key: [Server] LinkKey of the game INI, 32 hex digits, the same as the server's.
  // Never logged or shown.
  virtual int InitCodec();
  virtual int Disconnect();
  virtual int ConnectServer(const std::string& name, const std::string& host, int port, int& proxyFailed);
  virtual std::string GetProxyHost() const { return proxyHost_; }
  virtual void SetNotifyThread(std::uint32_t threadId) { notifyThread_ = threadId; }
  virtual void LoadProxySettings(const std::string& iniPath);
  virtual int ProcessRequest(std::string& errorText, int requestId, int& length, void* data, int& replyCode,
                             char*& replyData, int waitReply);
  virtual int GetRequestTimeout(int requestId);
  virtual void GetErrorText(std::string& out, int code);
  virtual CGameApp* GetApp() { return app_; }
  // Requests of the frame, in their slot order.
  virtual int RequestRoomOptions(std::string& errorText);
  virtual int RequestTableState(std::string& errorText);
  virtual int CheckVersion(std::string& errorText, int& requiredMajor, int& requiredMinor);
  virtual int EnterMatch(std::string& errorText);
  virtual int EnterRoom(std::string& errorText);
  virtual int CheckSilverLimits(std::string& errorText);
  virtual int Send201160(std::string& errorText);
  virtual int Send201161(std::string& errorText);
  virtual int SendSeatAction(int userId, int chair);
  virtual int LeaveTable(std::string& errorText, int userId, int chair);
  virtual int SendChat(const std::string& text);
  virtual int SendChat2(const std::string& text);
  virtual int CallPlayer(int userId);
  virtual int Send201180(int value);
  virtual int ReportNetStats();
  virtual int Send201221();
  virtual int ReportException(int code, const void* data, int length);
  virtual int RequestUserInfo(int userId);
  virtual int SignUpMatch();
  virtual int GiveUpMatch();
  virtual int SendQuitRequest(const std::string& reason);
  virtual int SendQuitAnswer(int userId, int answer);
  virtual int SendCardViewAnswer(int userId, int answer);
  virtual int FillEnterExtra(std::uint8_t* record, int& length);
  virtual int FillEnterRequest(std::uint8_t* record);
  virtual int FillMatchRequest(std::uint8_t* record);
  virtual void CopyEnterReply(const std::uint8_t* reply, int length);
  virtual void CopyEnterReply2(const std::uint8_t* reply, int length);
  virtual void CopyEnterReply3(const std::uint8_t* reply, int length);
  virtual int ChangeTable(std::string& errorText);
  virtual int Request201302(std::string& errorText);
  virtual int QuerySafeBox(std::string& errorText, std::uint8_t* out);
  virtual int TransferToSafeBox(std::string& errorText, int& amount, int& code);
  virtual int TransferToGame(std::string& errorText, int amount, const std::string& answer);
  virtual int QueryProtectChallenge(std::string& errorText, std::uint8_t* out, int& code);
  virtual void GetSafeBoxErrorText(std::string& out, int code);
  virtual void GetFullErrorText(std::string& out, int code);

  // The last notification the sink handled (four words), for the exception report.
  // The sink's last completely handled notification (code, 0, length, tick), which the exception
  // report carries; the main window sets it after each notification.
  void SetLastNotification(const std::int32_t words[4]) { std::copy(words, words + 4, lastNote_); }
  const std::int32_t* GetLastNotification() const { return lastNote_; }

  // A key given directly (tests, or a caller with its own configuration).
  void SetLinkKey(std::vector<std::uint8_t> key) { linkKey_ = std::move(key); }
  int GetPort() const { return port_; }
  const std::string& GetHost() const { return host_; }
  int IsProxyNeeded() const { return proxyNeeded_; }
  int GetProxyPort() const { return proxyPort_; }
  int GetProxyKind() const { return proxyKind_; }
  std::uint32_t ReplyTimeTotal() const { return replyTotal_; }
  std::uint32_t ReplyTimeCount() const { return replyCount_; }
  std::uint32_t ReplyTimeMax() const { return replyMax_; }

 private:
  CGameApp* app_;
  int port_ = 0;
  std::string name_;
  std::string host_;
  int proxyNeeded_ = 0;
  int proxyPort_ = 1080;
  int proxyKind_ = 3;
  std::string proxyHost_;
  std::string proxyUser_;
  std::string proxyPassword_;
  std::uint32_t notifyThread_ = 0;
  CPexProxyConnectSocket proxySocket_;
  std::uint32_t replyTotal_ = 0;
  std::uint32_t replyCount_ = 0;
  std::uint32_t replyMax_ = 0;
  std::int32_t lastNote_[4] = {};
  // Seat header and silver-limit answers shared by the requests.
  void FillSeatHeader(std::uint8_t* record) const;
  int SilverReply(int code, const char* reply, int length);
  int SendSeatRecord(int requestId, int userId, int chair, std::string& errorText, int wait, int& code, char*& reply,
                     int& length);
  std::vector<std::uint8_t> linkKey_;  // kept alive here: the socket holds a pointer to it
};
