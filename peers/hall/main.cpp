// zelk-hall: the stand-in game hall. Reads its settings ("zelk-hall.ini" beside the program, or
// --ini PATH), opens the hall window, starts the client (the settings' Client, or --client PATH)
// and serves it until it ends. SIGINT and SIGTERM close the hall, which ends the client too.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "peers/hall/GameHall.h"
#include "pexlib/PexLog.h"
#include "platform/core/Gbk.h"
#include "platform/core/Log.h"
#include "platform/core/Path.h"
#include "platform/msg/Queue.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: zelk-hall [--ini settings.ini] [--client program] [--print-command-line]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string iniPath = plat::PathJoin(plat::ProgramFolder(), "zelk-hall.ini");
  std::string clientPath;
  bool printOnly = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if ((arg == "--ini" || arg == "--client") && i + 1 < argc) {
      (arg == "--ini" ? iniPath : clientPath) = plat::Utf8ToGbk(argv[++i]);
    } else if (arg == "--print-command-line") {
      printOnly = true;
    } else {
      return Usage();
    }
  }

  PexLogInit("ZelkHall", kPexLogDefaultFlags);
  zhall::HallConfig config;
  std::string error;
  if (!zhall::LoadHallConfig(iniPath, config, error)) {
    plat::Trace("zelk-hall: " + error);
    return 1;
  }
  if (!clientPath.empty()) config.clientPath = clientPath;

  // Signals arrive as a descriptor the hall's loop watches.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  int sigFd = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
  if (sigFd < 0) sigprocmask(SIG_UNBLOCK, &signals, nullptr);  // then a signal simply ends the hall

  zhall::GameHall hall(config);
  if (!hall.Open(error)) {
    plat::Trace("zelk-hall: " + error);
    return 1;
  }
  if (printOnly) {
    std::printf("%s\n", plat::GbkToUtf8(hall.CommandLineText()).c_str());
    return 0;
  }
  if (!zhall::PrepareHallFiles(config, plat::PathJoin(plat::ProgramFolder(), "zelk-hall"), error)) {
    plat::Trace("zelk-hall: " + error);
    return 1;
  }
  if (!hall.StartClient(error)) {
    plat::Trace("zelk-hall: " + error);
    return 1;
  }
  plat::FdWatchId watch = 0;
  if (sigFd >= 0) {
    watch = plat::WatchFd(sigFd, plat::kFdRead, [&](int fd, unsigned) {
      signalfd_siginfo info;
      while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      }
      hall.Stop();
    });
  }
  hall.Run();
  if (watch) plat::UnwatchFd(watch);
  if (sigFd >= 0) close(sigFd);
  bool clean = hall.Close();
  PexLogTerm();
  return clean ? 0 : 1;
}
