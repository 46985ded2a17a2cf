// The whole client without a server or a hall: the application started on a replay path (which
// needs neither), with its main window, frame, side panel and table view, the own user seated at
// a four-chair table among three other players. Server records go in as the link hands them to
// the main window (the comm-reply message with the transport's heap records), so every handler a
// socket can reach is reached the same way. Shared by the notification sweep test and the fuzzer.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cardgame/zelk/ZelkApp.h"
#include "cardgame/zelk/ZelkConnection.h"
#include "cardgame/zelk/ZelkNotify.h"
#include "cardgame/zelk/tests/FakeDesktop.h"
#include "cardgame/zelk/ZelkGameView.h"
#include "engine/objects/tests/DrawOrderInvariant.h"
#include "frame/app/GameConnection.h"
#include "frame/app/GameFrameWnd.h"
#include "frame/app/HallUtil.h"
#include "frame/app/tests/OwnSeatStart.h"
#include "pexlib/PexMessage.h"
#include "pexlib/PexSocket.h"
#include "platform/core/Clock.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"

namespace whole_client {

// Every notification code a handler of the client takes.
inline const std::vector<int>& HandledCodes() {
  static const std::vector<int> codes = {
      // the frame's sink
      201200, 201210, 201212, 201213, 210530, 211000, 211010, 211011, 211020, 211025, 211028, 211030, 211110,
      211120, 211130, 211132, 211134, 211136, 211137, 211138, 211150, 211170, 211190, 211191, 211199, 211200,
      211201, 211202, 211203, 211204, 211205, 211206, 211210, 211220, 211230, 211241, 211242, 211243, 211400,
      211410, 211510, 211600, 211700, 211800, 211900, 211910,
      // the card-game template
      201160, 211240, 211300, 221165, 221168, 221170, 223100, 229500, 229550, 229570, 229580,
      // this game
      211040, 211080, 211090, 211160, 401000, 401100, 401200};
  return codes;
}

// The game-message ids (word 8 of a 229500) the table view acts on.
inline const std::vector<int>& GameMessageIds() {
  static const std::vector<int> ids = {19840324, 19840325, 19840326, 19840327, 19840328, 19840329,
                                       19840330, 19840331, 19840332, 19840335, 19840337, 19840340,
                                       19840341, 19840342, 19840353, 19840376, 19840378, 19840379};
  return ids;
}

inline constexpr int kOwnUser = 555;
inline constexpr int kTable = 2;
inline constexpr int kRoom = 3;

class Client {
 public:
  // `dir` is the program folder for this client; it is made and filled here.
  explicit Client(const std::filesystem::path& dir, int ownChair = 0, int watch = 0) : dir_(dir), clock_(1000) {
    desktop_.Install();
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "zelk.ini") << "[Server]\nLinkKey=00112233445566778899aabbccddeeff\n";
    const std::filesystem::path replay = dir_ / "sweep.ovrep";
    std::ofstream(replay) << "not a replay";
    // No hall: hwqt.ini is looked for in this folder, and the desktop files land here too.
    frame::SetHwqtIniPath((dir_ / "hwqt.ini").string());
    app_ = std::make_unique<CZelkApp>(dir_.string());
    app_->SetAssociationFolder((dir_ / "share").string());
    app_->SetFailureDelayScale(0);
    app_->SetWindowClock(&clock_);
    app_->SetProcessCommandLine("\"" + app_->GetSelfPath() + "\" \"" + replay.string() + "\"");
    started_ = app_->InitInstance() && app_->GetMainWnd() != nullptr && app_->GetGameView() != nullptr;
    // After every paint: what is shown is in the draw order and the hit test.
    registry_ = started_ ? app_->GetGameView()->GetOwnerModule() : nullptr;
    if (registry_) {
      registry_->SetPaintObserver([this] {
        if (!shownButMissing_.empty()) return;
        shownButMissing_ = draw_invariant::FirstShownButMissing(*registry_);
      });
    }
    Pump(20);
    // The own user's seat and three players around him, as the hall's start-up record and the
    // server's entries would give them.
    const std::vector<std::uint8_t> start = OwnSeatStartRecord(kOwnUser, kTable, ownChair, kRoom, watch);
    app_->ApplyStartupRecord(start.data(), start.size());
    const char* names[4] = {"east", "south", "west", "north"};
    for (int chair = 0; chair < 4; ++chair) {
      if (chair == ownChair && !watch) continue;
      UserRecord user;
      user.SetInt(user_field::kUserId, 100 + chair);
      user.SetInt(user_field::kTable, kTable);
      user.SetInt(user_field::kChair, chair);
      user.SetInt(user_field::kSilver, 1000);
      user.SetText(user_field::kName, user_field::kNameSize, names[chair]);
      app_->SetSeatUser(chair, user);
    }
    Pump(5);
  }
  ~Client() {
    if (app_) {
      app_->ExitInstance();
      app_.reset();
    }
    Pump(5);
    FakeDesktop::Uninstall();
    frame::SetHwqtIniPath({});
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Started() const { return started_; }
  // The main window is still there to take records (a box's timer may have closed it).
  bool Open() const { return app_->GetMainWnd() != nullptr && plat::IsWindow(app_->GetMainWndHandle()); }
  CZelkApp& App() { return *app_; }
  // The first paint after which a shown object was missing from the draw order or the hit test.
  const std::string& ShownButMissing() const { return shownButMissing_; }

  // One server record through the main window's delivery, then what it set going.
  void Deliver(int code, const std::uint8_t* data, std::size_t size, int pumpRounds = 2) {
    CGameConnection* link = app_->GetConnection();
    if (!link || !Open()) return;
    auto* info = new PexMessageInfo;
    info->messageId = ++messageId_;
    info->connectionId = link->GetConnectionId();
    auto* message = new PexMessage;
    message->header.code = static_cast<std::uint32_t>(code);
    message->length = static_cast<std::int32_t>(size);
    // The transport's own heap block, exactly as long as the record: a read past it is seen.
    message->data = PexAllocMessageData(static_cast<std::uint32_t>(size));
    if (size) std::memcpy(message->data, data, size);
    plat::SendMessage(app_->GetMainWndHandle(), kPexDeliveryMessage, reinterpret_cast<plat::WParam>(info),
                      reinterpret_cast<plat::LParam>(message));
    Pump(pumpRounds);
  }
  void Deliver(int code, const std::vector<std::uint8_t>& body, int pumpRounds = 2) {
    Deliver(code, body.data(), body.size(), pumpRounds);
  }

  // Runs the queue and moves the window's clock on, `rounds` times.
  void Pump(int rounds) {
    plat::Msg m;
    for (int i = 0; i < rounds; ++i) {
      for (int n = 0; n < 1000 && plat::PeekMessage(&m); ++n) {
        if (m.message == plat::kMsgQuit) break;
        plat::DispatchMessage(m);
      }
      clock_.Advance(50);
      // The window's own paints follow real time; one here each round, so that the check above
      // runs on every state a test reaches.
      if (app_ && registry_ && Open()) registry_->BuildPaintList();
    }
  }

 private:
  FakeDesktop desktop_;
  std::filesystem::path dir_;
  plat::ManualClock clock_;
  std::unique_ptr<CZelkApp> app_;
  bool started_ = false;
  std::uint32_t messageId_ = 0;
  ObjectModule* registry_ = nullptr;
  std::string shownButMissing_;
};

}  // namespace whole_client
