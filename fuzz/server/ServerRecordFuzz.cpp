// Client records as the game server receives them: each body through its reader, then the whole
// input as a stream of requests from a seated player at a dealt table, answered by the server.
// The input is a list of [u8 request index][u8 flags: 1 waits, 2 then a second passes][u16 size][bytes].
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "peers/server/ServerRecords.h"
#include "peers/server/ZelkServer.h"
#include "pexlib/PexLog.h"

namespace {

const std::uint32_t kCodes[] = {
    kRequestCheckVersion, kRequestEnterRoom, kRequestNetStats, kRequestLeaveTable, kRequestRoomOptions,
    kRequestTableState, kRequestStart, kRequestException, kRequestCallPlayer, kRequestChat, kRequestChat2,
    kRequestThrow, kRequestPass, kRequestGameMessage, kRequestSeatAction, kRequestQuerySafeBox, kRequestQuit,
    kRequestQuitAnswer};

class NullOutput : public zsrv::ServerOutput {
 public:
  void Reply(zsrv::ConnId, std::uint32_t, std::uint32_t, const std::vector<std::uint8_t>&) override {}
  void Notify(zsrv::ConnId, std::uint32_t, const std::vector<std::uint8_t>&) override {}
  void Disconnect(zsrv::ConnId) override {}
};

void ReadAll(const std::uint8_t* data, std::size_t size) {
  ThrowRecord t;
  PassRecord p;
  zsrv::GameMessage m;
  zsrv::EnterRoomRequest e;
  std::string text;
  zsrv::ReadThrowRequest(data, size, t);
  zsrv::ReadPassRequest(data, size, p);
  zsrv::ReadGameMessage(data, size, m);
  zsrv::ReadEnterRoom(data, size, 64, e);
  zsrv::ReadChatText(data, size, text);
  for (std::uint32_t code : kCodes) zsrv::RequestSizeOk(code, size, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Refusals are logged; the log file stays shut while fuzzing.
  static const bool quiet = (PexLogInit("fuzz-server", 0), true);
  (void)quiet;
  ReadAll(data, size);

  zsrv::ServerConfig config;
  config.key.assign(16, 1);
  config.iniPath = "fuzz-no-such-file.ini";
  config.rooms.push_back(zsrv::RoomConfig{1, "fuzz", 1, 0, 0, 1});
  NullOutput out;
  plat::ManualClock clock(1000);
  plat::SeededRandom random(7);
  zsrv::CZelkServerCore core(config, out, clock, random);
  core.OnConnected(1);
  std::vector<std::uint8_t> enter(108, 0);
  zsrv::PutWord(enter, 0, 42);
  zsrv::PutWord(enter, 12, 1);
  core.OnRequest(1, kRequestEnterRoom, 1, true, enter.data(), enter.size());
  std::vector<std::uint8_t> start(32, 0);
  core.OnRequest(1, kRequestStart, 0, false, start.data(), start.size());
  std::uint32_t id = 2;
  std::size_t at = 0;
  while (at + 4 <= size && id < 4096) {
    const std::uint32_t code = kCodes[data[at] % (sizeof kCodes / sizeof kCodes[0])];
    const bool wait = (data[at + 1] & 1) != 0;
    const bool tick = (data[at + 1] & 2) != 0;
    const std::size_t n = static_cast<std::size_t>(data[at + 2]) | static_cast<std::size_t>(data[at + 3]) << 8;
    at += 4;
    const std::size_t take = n < size - at ? n : size - at;
    // Each body in a block of its own size, so a read past it is caught.
    std::vector<std::uint8_t> body(data + at, data + at + take);
    static const std::uint8_t kNone = 0;
    core.OnRequest(1, code, id++, wait, body.empty() ? &kNone : body.data(), body.size());
    at += take;
    if (tick) {
      clock.Advance(1000);
      core.OnTimer();
    }
  }
  core.OnClosed(1);
  for (int i = 0; i < 50; ++i) {
    clock.Advance(1000);
    core.OnTimer();
  }
  return 0;
}
