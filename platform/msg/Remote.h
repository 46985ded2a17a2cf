// Windows reachable from other processes of the same user: copy-data sends, posted private
// messages and liveness, over Unix-domain stream sockets in a per-user runtime folder.
//
// Each exposed window listens on "<runtime folder>/w<handle>". A request is one connection: the
// caller connects, writes one record, reads one answer and closes. A service thread per process
// accepts, checks that the peer runs as the same user (SO_PEERCRED), reads the record with size
// checks and hands it to the window's owning thread: copy-data as a send (its result travels
// back), a posted message as a post. Malformed or oversized records are logged and the connection
// is closed.
//
// Record (little-endian u32 words): magic "ZKMS", kind, target handle, a, b, c, then for copy-data
// c bytes. kind 1 copy-data (a = sender window, b = code, c = size); 2 post (a = message,
// b = wParam, c = lParam); 3 alive. Answer: magic, kind | 0x80, target, status (0 done, 1 no such
// window, 2 refused), result low, result high.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "platform/msg/Message.h"

namespace plat {

// The largest copy-data block accepted from or sent to another process.
constexpr std::uint32_t kMaxRemoteBlock = 1u << 20;

// The per-user folder for endpoints and the handle counter: $ZELK_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/zelk, else /tmp/zelk-<uid>. Made with mode 0700; a folder owned by someone
// else, or a symbolic link, is refused. Native path; empty when unusable.
const std::string& RuntimeFolder();

// Lets other processes reach the window under its handle until it is destroyed. Copy-data is
// always accepted; a posted message only when its number is listed and private (kMsgUser to
// kMsgLast): a parameter from another process is a number, never an address here. False when the window is not
// local or the endpoint cannot be made. The window must be owned by the calling thread.
bool ExposeWindow(Hwnd window, std::initializer_list<std::uint32_t> acceptedPosts = {});
bool ExposeWindow(Hwnd window, std::span<const std::uint32_t> acceptedPosts);
bool IsWindowExposed(Hwnd window);

// Sends kMsgCopyData to a window of this or another process and waits up to timeoutMs for the
// receiver's result; the block is copied, so it may be freed on return. False when the window does
// not exist, the block is larger than kMaxRemoteBlock or the time runs out. While it waits the
// calling thread still handles messages sent to it.
bool SendCopyData(Hwnd target, Hwnd from, std::uintptr_t code, std::span<const std::uint8_t> block,
                  std::uint32_t timeoutMs, LResult* result = nullptr);

// The parts PostMessage, SendMessageTimeout and IsWindow use for handles that are not local.
bool RemotePost(Hwnd target, std::uint32_t message, WParam wParam, LParam lParam);
bool RemoteSendCopyData(Hwnd target, Hwnd from, const CopyData& data, std::uint32_t timeoutMs, LResult* result);
bool RemoteIsAlive(Hwnd target);

}  // namespace plat
