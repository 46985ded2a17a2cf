/*
 * Uploads one file by FTP on a worker thread and hands the job record on to the window that is
 * notified. StartFtpUpload checks and copies the texts into the record, cleaning the remote name
 * on the way, and the worker passes it to PexRunFtpUpload. The record has one owner at a time: the
 * starter, then the worker, then the window if the post succeeds.
 */
#include "pexlib/PexFtpUpload.h"

#include <cstring>
#include <exception>

#include "pexlib/PexLog.h"
#include "platform/inet/Ftp.h"
#include "platform/msg/Queue.h"

namespace {

// Copies text into a field, refusing what does not fit with its terminator.
bool CopyField(char* field, std::size_t size, const std::string& text) {
  // A 64-byte field takes at most 63 bytes of text. A zero inside the text is refused too, as the
  // field would end there and name something else.
  if (text.size() >= size || text.find('\0') != std::string::npos) return false;
  std::memcpy(field, text.data(), text.size());
  field[text.size()] = '\0';
  return true;
}

bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

}  // namespace

std::string PexFtpSafeName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // This test comes first because a trail byte can equal '\\' (0x5C) and must not be replaced on
    // its own.
    if (IsLead(c) && i + 1 < name.size() && IsTrail(static_cast<unsigned char>(name[i + 1]))) {
      out.push_back(name[i]);
      out.push_back(name[++i]);
    } else if (c >= 0x80 || c == '/' || c == '\\' || c < 0x20 || c == 0x7F) {
      // Not a whole GBK character (the byte after it is then taken on its own), or a separator.
      out.push_back('_');
    } else if (c == '.' && !out.empty() && out.back() == '.') {
      // ".." never survives: a run of dots is one dot
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  // A name of dots alone has shrunk to "." by now. As an example of the whole, "a..b/c" becomes
  // "a.b_c".
  if (out.empty() || out == ".") out = "_";
  return out;
}

int PexRunFtpUpload(const FtpUploadJob& job) {
  // An exception must not leave the worker's thread function, so it counts as a failed upload.
  try {
    plat::FtpPutRequest request;
    request.host = job.host;
    request.user = job.user;
    request.password = job.password;
    request.localPath = job.localPath;
    request.remotePath = std::string(job.remoteFolder) + job.remoteName;
    const plat::InetResult result = plat::FtpPutFile(request);
    if (result != plat::InetResult::Ok) {
      // Host and file only: the login stays out of the log.
      PexLog("ftp upload of %s to %s failed: %s", job.remoteName, job.host, plat::InetResultName(result));
      return 0;
    }
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

std::unique_ptr<plat::Thread> StartFtpUpload(const std::string& localPath, const std::string& host,
                                             const std::string& remoteFolder, const std::string& remoteName,
                                             const std::string& user, const std::string& password,
                                             plat::Hwnd notifyWindow, std::uint32_t notifyMessage) {
  auto job = std::make_unique<FtpUploadJob>();
  job->notifyWindow = notifyWindow;
  job->notifyMessage = notifyMessage;
  // Only the remote name is cleaned; the folder is used as given, separators included. On a
  // refusal the job is freed on return.
  if (!CopyField(job->localPath, sizeof job->localPath, localPath) ||
      !CopyField(job->host, sizeof job->host, host) ||
      !CopyField(job->remoteFolder, sizeof job->remoteFolder, remoteFolder) ||
      !CopyField(job->remoteName, sizeof job->remoteName, PexFtpSafeName(remoteName)) ||
      !CopyField(job->user, sizeof job->user, user) || !CopyField(job->password, sizeof job->password, password)) {
    PexLog("ftp upload of %s not started: a text is too long", remoteName.c_str());
    return nullptr;
  }
  auto thread = std::make_unique<plat::Thread>();
  FtpUploadJob* raw = job.release();
  const bool started = thread->Start([raw] {
    // The worker takes ownership first, so the job is freed on every path that does not hand it to
    // the window.
    std::unique_ptr<FtpUploadJob> owned(raw);
    const int result = PexRunFtpUpload(*owned);
    // Set before the post: once the message is out, the window may delete the job at any moment,
    // and it must not be touched here again.
    owned->done = 1;
    if (owned->notifyWindow != 0 &&
        plat::PostMessage(owned->notifyWindow, owned->notifyMessage, reinterpret_cast<plat::WParam>(owned.get()),
                          static_cast<plat::LParam>(result))) {
      owned.release();  // the window owns it now
    }
  });
  if (!started) {
    // The thread function did not run, so the job is still owned here.
    delete raw;
    return nullptr;
  }
  return thread;
}
