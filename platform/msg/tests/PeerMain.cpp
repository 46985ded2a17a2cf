// The other process of the cross-process tests. Prints its exposed window's handle on stdout,
// then, by mode:
//   serve  runs a message loop: copy-data code 1 sends the block back reversed (code 2) to the
//          sender's window and answers with the byte sum; code 3 answers a 64-bit value; posted
//          kMsgApp + 5 quits with wParam as the exit code.
//   mute   never looks at its queue; ends (without clean-up) when stdin closes.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/msg/Queue.h"
#include "platform/msg/Remote.h"
#include "platform/msg/Window.h"

using namespace plat;

namespace {

LResult PeerProc(Hwnd self, std::uint32_t message, WParam wParam, LParam lParam) {
  if (message == kMsgCopyData) {
    const auto* cd = reinterpret_cast<const CopyData*>(lParam);
    const auto* bytes = static_cast<const std::uint8_t*>(cd->data);
    if (cd->code == 1) {
      std::vector<std::uint8_t> reversed(bytes, bytes + cd->size);
      std::reverse(reversed.begin(), reversed.end());
      if (!SendCopyData(static_cast<Hwnd>(wParam), self, 2, reversed, 5000)) return -1;
      LResult sum = 0;
      for (std::uint32_t i = 0; i < cd->size; ++i) sum += bytes[i];
      return sum;
    }
    if (cd->code == 3) return static_cast<LResult>(0x123456789LL);
    return 0;
  }
  if (message == kMsgApp + 5) {
    PostQuitMessage(static_cast<int>(wParam));
    return 0;
  }
  return DefWindowProc(self, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string mode = argv[1];
  RegisterWindowClass("peer", PeerProc);
  Hwnd h = CreateWindow("peer");
  if (!h || !ExposeWindow(h, {kMsgApp + 5})) return 3;
  std::printf("%u\n", h);
  std::fflush(stdout);
  if (mode == "serve") return RunMessageLoop();
  if (mode == "mute") {
    char c;
    while (read(0, &c, 1) > 0) {
    }
    _exit(0);
  }
  return 2;
}
