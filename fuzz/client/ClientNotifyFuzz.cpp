// The whole client under a hostile server: the headless application with its frame, side panel and
// table view takes a run of (notification code, body) pairs through the main window's delivery of
// the link's records, over every code the client handles.
//
// Input: records of [code index][length, 2 bytes little-endian][body]; the index picks from the
// handled codes, and for a game message (229500) the body's word 8, when it is a small number,
// picks a game-message id. The client is kept between inputs for speed and made anew every
// kInputsPerClient inputs or when a record closed it, so a finding replays with the inputs before it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "cardgame/zelk/tests/WholeClient.h"

namespace {

constexpr int kInputsPerClient = 64;
constexpr std::size_t kMaxRecords = 16;
constexpr std::size_t kMaxBody = 8192;

// Never destroyed at exit: the platform's own statics (text conversion) may be gone by then.
whole_client::Client* g_client = nullptr;
int g_inputs = 0;

whole_client::Client& ClientNow() {
  if (!g_client || !g_client->Open() || g_inputs >= kInputsPerClient) {
    delete g_client;
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path dir =
        std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("zelk-client-fuzz-" + std::to_string(getpid()));
    g_client = new whole_client::Client(dir);
    g_inputs = 0;
  }
  ++g_inputs;
  return *g_client;
}

}  // namespace

// The font library keeps its caches where the leak checker cannot see them; they are its own, made
// once per face, not leaks of the client.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// The first client is made before any input: the font and display libraries' one-time caches are
// not charged to an input as leaks.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ClientNow();
  g_inputs = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  whole_client::Client& client = ClientNow();
  if (!client.Started()) std::abort();  // the harness itself is broken: say so at once
  const std::vector<int>& codes = whole_client::HandledCodes();
  const std::vector<int>& ids = whole_client::GameMessageIds();
  std::size_t at = 0;
  for (std::size_t n = 0; n < kMaxRecords && at + 3 <= size; ++n) {
    const int code = codes[data[at] % codes.size()];
    std::size_t length = static_cast<std::size_t>(data[at + 1]) | static_cast<std::size_t>(data[at + 2]) << 8;
    at += 3;
    length = std::min({length, size - at, kMaxBody});
    std::vector<std::uint8_t> body(data + at, data + at + length);
    at += length;
    if (code == kNotifyGameMessage && body.size() >= 12 && body[9] == 0 && body[10] == 0 && body[11] == 0) {
      WriteInt(body.data() + 8, ids[body[8] % ids.size()]);
    }
    client.Deliver(code, body, 1);
    if (!client.ShownButMissing().empty()) {
      std::fprintf(stderr, "%s\n", client.ShownButMissing().c_str());
      std::abort();
    }
    if (!client.Open()) break;
  }
  return 0;
}
