#include "platform/filechooser/FileChooser.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/Gbk.h"
#include "platform/core/Log.h"
#include "platform/core/Path.h"
#include "platform/display/Display.h"
#include "platform/msg/Queue.h"

extern char** environ;

namespace plat {

namespace {

// A path longer than the system's limit is no path the helper could have been given.
constexpr std::size_t kAnswerLimit = 4096;

std::mutex g_programLock;
std::string g_program;

std::string HelperProgram() {
  std::lock_guard lock(g_programLock);
  return g_program.empty() ? ProgramFolder() + "zelk-filechooser" : g_program;
}

// One open dialog per thread: the helper, the read end of its standard output and what it said.
struct Pending {
  int fd = -1;
  pid_t pid = -1;
  FdWatchId watch = 0;
  std::string answer;
  bool overlong = false;
  FileChosen done;
};
thread_local std::unique_ptr<Pending> t_pending;

// The helper has closed its output and ends; one that hangs on is killed.
int Reap(pid_t pid) {
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Finish() {
  std::unique_ptr<Pending> p = std::move(t_pending);
  UnwatchFd(p->watch);
  close(p->fd);
  if (p->overlong) kill(p->pid, SIGKILL);
  const int status = Reap(p->pid);
  std::string path;
  if (!p->overlong && status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !p->answer.empty()) {
    bool lossless = true;
    path = Utf8ToGbk(p->answer, &lossless);
    if (!lossless) {
      // The program keeps GBK paths: one that GBK cannot write would open another file or none.
      Trace("file chooser: the chosen name cannot be kept: " + p->answer);
      path.clear();
    }
  } else if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    Trace("file chooser: the dialog ended without an answer");
  }
  if (p->done) p->done(path);
}

void OnReadable(int fd) {
  char buffer[1024];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      t_pending->answer.append(buffer, static_cast<std::size_t>(n));
      if (t_pending->answer.size() > kAnswerLimit) {
        t_pending->overlong = true;
        Finish();
        return;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    Finish();  // end of its output (or an error): it has answered
    return;
  }
}

// Where the dialog opens: the asked folder, made when it is missing (a player who has saved no
// replay yet has none), else its nearest existing parent; a dialog told of no folder opens on
// the desktop's recent files, which hold none of ours.
std::string StartingFolder(std::string folder) {
  if (folder.empty() || CreateFolderChain(folder)) return folder;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  for (;;) {
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return {};
    folder.resize(slash);
    if (folder.empty()) return "/";
    if (FolderExists(folder)) return folder + "/";
  }
}

}  // namespace

void SetFileChooserProgram(const std::string& path) {
  std::lock_guard lock(g_programLock);
  g_program = path;
}

bool IsFileChooserOpen() { return t_pending != nullptr; }

bool ChooseFileToOpen(Hwnd parent, const FileChooserAsk& ask, FileChosen done) {
  if (t_pending) return false;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  const std::string program = NativePath(HelperProgram());
  const std::uint64_t xid = parent ? GetNativeWindowId(parent) : 0;
  std::vector<std::string> args = {program,
                                    "--parent",
                                    std::to_string(xid),
                                    "--title",
                                    GbkToUtf8(ask.title),
                                    "--folder",
                                    NativePath(StartingFolder(ask.folder)),
                                    "--filter-name",
                                    GbkToUtf8(ask.filterName),
                                    "--pattern",
                                    GbkToUtf8(ask.pattern)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    Trace("file chooser: the helper could not be started");
    return false;
  }
  fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);
  t_pending = std::make_unique<Pending>();
  t_pending->fd = out[0];
  t_pending->pid = pid;
  t_pending->done = std::move(done);
  t_pending->watch = WatchFd(out[0], kFdRead, [](int fd, unsigned) { OnReadable(fd); });
  return true;
}

}  // namespace plat
