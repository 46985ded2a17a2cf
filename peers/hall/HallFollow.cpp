// How the hall follows the player's client: the process it started; a client that started itself
// again, followed by its window (the process is not the hall's); and after a lost game the hall
// going back into the room for the player, by starting the client again once the server answers.
#include <poll.h>

#include <chrono>
#include <string>

#include "peers/hall/GameHall.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"
#include "platform/net/Tcp.h"

namespace zhall {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kProbeEvery = std::chrono::milliseconds(500);
constexpr std::uint32_t kProbeTimeoutMs = 300;
constexpr std::uint32_t kProbeHoldMs = 200;
constexpr int kClientDefaultPort = 21297;

}  // namespace

void GameHall::FollowClient() {
  switch (following_) {
    case Follow::kChild:
      if (!client_.Poll()) return;
      seen_.clientEnded = true;
      seen_.clientExitCode = client_.exitCode();
      Log("client ended with code " + std::to_string(client_.exitCode()));
      if (seen_.status.size() > statusMark_) return AfterStatus();
      // A client that got its start-up record and left without a status record may have started
      // itself again (it sends nothing then): give the new one time to show its window.
      if (playerStartups_ > startupMark_ && config_.relaunchWaitMs != 0) return AwaitRelaunch();
      return Finish();
    case Follow::kRelaunch:
      // The relaunched client may not get as far as its window: it tells why it ends.
      if (seen_.status.size() > statusMark_) return AfterStatus();
      if (seen_.clientWindow != windowMark_) {
        following_ = Follow::kWindow;
        Log("following the relaunched client's window " + std::to_string(seen_.clientWindow));
        return;
      }
      if (Clock::now() >= deadline_) {
        Log("no relaunched client");
        Finish();
      }
      return;
    case Follow::kWindow:
      if (plat::IsWindow(seen_.clientWindow)) return;
      if (seen_.status.size() > statusMark_) return AfterStatus();
      // Gone without a word: it may have started itself again in its turn.
      return AwaitRelaunch();
    case Follow::kReEnter:
      if (Clock::now() >= deadline_) {
        Log("no server answered: the hall gives up going back");
        return Finish();
      }
      if (Clock::now() < nextProbe_) return;
      nextProbe_ = Clock::now() + kProbeEvery;
      if (ServerAnswers()) ReEnter();
      return;
    case Follow::kDone:
      return;
  }
}

void GameHall::AwaitRelaunch() {
  // Only a client whose link broke in a running game starts itself again.
  lostGame_ = true;
  windowMark_ = seen_.clientWindow;
  statusMark_ = seen_.status.size();
  deadline_ = Clock::now() + std::chrono::milliseconds(config_.relaunchWaitMs);
  following_ = Follow::kRelaunch;
  Log("waiting for a relaunched client");
}

void GameHall::AfterStatus() {
  const StatusRecord& status = seen_.status.back();
  statusMark_ = seen_.status.size();
  // The game was left behind: the link broke while it ran, or a client that came back for it
  // found no server (a client that had its start-up record never reports code 0 itself: this is
  // the one it started, maybe before the hall saw it end). A server that wants another version
  // is not waited for.
  const bool cameBack = lostGame_ || playerStartups_ > startupMark_;
  const bool noServer = status.code == 0 && status.requiredMajor == 0 && cameBack;
  if ((status.wasPlaying == 0 && !noServer) || config_.reEnterWaitMs == 0) return Finish();
  lostGame_ = true;
  following_ = Follow::kReEnter;
  deadline_ = Clock::now() + std::chrono::milliseconds(config_.reEnterWaitMs);
  nextProbe_ = Clock::now();
  Log(noServer ? "the client found no server: back into the room once one answers"
               : "the client left a running game: back into the room once the server answers");
}

bool GameHall::ServerAnswers() const {
  const int port = config_.serverPort > 0 ? config_.serverPort : kClientDefaultPort;
  const int fd = plat::TcpConnectTo(config_.serverHost, static_cast<std::uint16_t>(port), kProbeTimeoutMs);
  if (fd < 0) return false;
  // The server waits for the client's greeting; something in between (a proxy, a relay) whose
  // own way on is gone takes the connection and closes it at once.
  pollfd p{fd, POLLIN, 0};
  bool open = true;
  if (poll(&p, 1, static_cast<int>(kProbeHoldMs)) > 0) {
    char byte = 0;
    open = plat::RecvSome(fd, &byte, 1) > 0;
  }
  plat::CloseSocket(fd);
  return open;
}

void GameHall::ReEnter() {
  client_.Reset();
  std::string error;
  // Started as a client that comes back for its game.
  if (!StartPlayer(true, error)) {
    Log(error);
    return Finish();
  }
  ++seen_.reentries;
  Log("the server answers: the client goes back into the room");
  startupMark_ = playerStartups_;
  statusMark_ = seen_.status.size();
  seen_.clientEnded = false;
  following_ = Follow::kChild;
}

void GameHall::Finish() {
  following_ = Follow::kDone;
  // His watcher learns that the player is gone, and goes too.
  if (seen_.watcherWindow != 0 && !quitAnnounced_ && plat::IsWindow(seen_.watcherWindow)) {
    quitAnnounced_ = true;
    AnnouncePlayerQuit(seen_.watcherWindow, config_.user.userId, config_.chair);
  }
  plat::PostQuitMessage(0);
}

}  // namespace zhall
