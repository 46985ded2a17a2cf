// Upload of one file by FTP on a worker thread (the match replays), and the remote name a title
// may safely become.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Sync.h"

// The record handed to the worker thread and then to whoever is notified. Texts end with a zero.
struct FtpUploadJob {
  void* notifyWindow = nullptr;  // the caller's notify target, passed back untouched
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

// Delivers the ended job with the upload's result (1 or 0). Returns true when it took the job;
// otherwise the worker frees it. The frame installs one that posts the notify message to the
// notify window (wParam the job, lParam the result).
using FtpUploadNotify = std::function<bool(std::unique_ptr<FtpUploadJob> job, int result)>;

// Starts the upload of `localPath` to remote folder + remote name (no separator is added) and
// returns at once: the worker thread (null when a text does not fit its field or the thread cannot
// start). The thread may be dropped unjoined; it owns everything it uses. The remote name is made
// safe first (PexFtpSafeName). With no `notify` (or notify window and message both null) the worker
// frees the job itself.
std::unique_ptr<plat::Thread> StartFtpUpload(const std::string& localPath, const std::string& host,
                                             const std::string& remoteFolder, const std::string& remoteName,
                                             const std::string& user, const std::string& password,
                                             void* notifyWindow, std::uint32_t notifyMessage,
                                             FtpUploadNotify notify = {});

// A GBK name that stays one file inside its folder: '/', '\', control bytes become '_', a run of
// dots becomes one dot, and a name left empty or "." becomes "_". Two-byte characters are kept
// whole (a '\' trail byte is not a separator).
std::string PexFtpSafeName(const std::string& name);

// The worker's body, for tests and callers that already run on a worker: the result, 1 or 0.
int PexRunFtpUpload(const FtpUploadJob& job);
