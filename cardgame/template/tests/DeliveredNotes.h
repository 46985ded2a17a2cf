// The notifications a connection hands this thread's queue, for tests that drive a link against
// a server: each delivery owns its info block and message, which the receiver frees.
#pragma once

#include <cstdint>
#include <vector>

#include "pexlib/PexMessage.h"
#include "pexlib/PexSocket.h"
#include "platform/msg/Queue.h"

struct Note {
  std::uint32_t code = 0;
  std::vector<std::uint8_t> data;
};

// The next notification the link handed this thread, if any; connection events on the way are
// freed and skipped.
inline bool NextNote(Note& out) {
  plat::Msg msg;
  while (plat::PeekMessage(&msg, 0, kPexDeliveryMessage, kPexDeliveryMessage, plat::kPeekRemove)) {
    auto* info = reinterpret_cast<PexMessageInfo*>(msg.wParam);
    auto* message = reinterpret_cast<PexMessage*>(msg.lParam);
    const bool note = info && info->messageId != 0 && message;
    if (note) {
      out.code = message->header.code;
      out.data.assign(message->data, message->data + (message->length > 0 ? message->length : 0));
    }
    delete info;
    PexDeleteMessage(message);
    if (note) return true;
  }
  return false;
}

// Frees every delivery still queued for this thread.
inline void DropDeliveries() {
  Note n;
  while (NextNote(n)) {
  }
}
