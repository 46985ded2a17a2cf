// Upload of one file by FTP on a worker thread (the match replays), and the remote name a title
// may safely become.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Sync.h"
#include "platform/msg/Message.h"

// The record handed to the worker thread and then to whoever is notified. Texts end with a zero.
struct FtpUploadJob {
  plat::Hwnd notifyWindow = 0;  // 0: nobody is told
  std::uint32_t notifyMessage = 0;
  std::uint32_t reserved = 0;
  std::uint32_t done = 0;  // 1 once the upload has ended
  char host[64] = {};      // a host name or address, optionally with ":port" (default 21)
  char remoteFolder[260] = {};
  char remoteName[260] = {};
  char localPath[260] = {};
  char user[32] = {};  // empty: anonymous
  char password[32] = {};
};

// Starts the upload of `localPath` to remote folder + remote name (no separator is added) and
// returns at once: the worker thread (null when a text does not fit its field or the thread cannot
// start). The thread may be dropped unjoined; it owns everything it uses. The remote name is made
// safe first (PexFtpSafeName). When the upload has ended, a notify window gets the notify message
// with wParam = the job and lParam = the result (1 or 0) and then owns the job (delete it); without
// one, or when the post fails, the worker frees the job.
std::unique_ptr<plat::Thread> StartFtpUpload(const std::string& localPath, const std::string& host,
                                             const std::string& remoteFolder, const std::string& remoteName,
                                             const std::string& user, const std::string& password,
                                             plat::Hwnd notifyWindow, std::uint32_t notifyMessage);

// A GBK name that stays one file inside its folder: '/', '\', control bytes become '_', a run of
// dots becomes one dot, and a name left empty or "." becomes "_". Two-byte characters (lead
// 0x81-0xFE, trail 0x40-0xFE but 0x7F) are kept whole, so a '\' trail byte is not a separator; any
// other byte above 0x7F becomes '_' and the byte after it counts on its own.
std::string PexFtpSafeName(const std::string& name);

// The worker's body, for tests and callers that already run on a worker: the result, 1 or 0.
int PexRunFtpUpload(const FtpUploadJob& job);
