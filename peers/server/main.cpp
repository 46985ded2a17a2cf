// zelk-server: the stand-in game server. Reads "ZeLkSvr.ini" from the program folder (or the file
// named on the command line) and serves until it is interrupted.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "peers/server/ZelkServer.h"
#include "pexlib/PexLog.h"
#include "platform/core/Path.h"

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? std::string(argv[1]) : plat::ProgramFolder() + "ZeLkSvr.ini";
  zsrv::ServerConfig config;
  std::string error;
  if (!zsrv::LoadServerConfig(path, config, error)) {
    std::fprintf(stderr, "zelk-server: %s\n", error.c_str());
    return 2;
  }
  PexLogInit("ZeLkSvr", kPexLogDefaultFlags);
  // Signals are taken by sigwait below, not by handlers.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  const std::string host = config.host;
  const unsigned port = config.port;
  const std::size_t rooms = config.rooms.size();
  zsrv::CZelkServer server(std::move(config));
  errno = 0;
  if (!server.Start()) {
    // Say which port and why: the usual cause is another server on the same port.
    const int why = errno;
    std::fprintf(stderr, "zelk-server: cannot listen on %s:%u: %s\n", host.c_str(), port,
                 why != 0 ? std::strerror(why) : "the address is not a local IPv4 address");
    return 1;
  }
  std::printf("zelk-server: %zu room(s), listening on %s:%u\n", rooms, host.c_str(),
              static_cast<unsigned>(server.Port()));
  std::fflush(stdout);
  PexLog("server: listening on %s:%u", host.c_str(), static_cast<unsigned>(server.Port()));
  int signal = 0;
  sigwait(&signals, &signal);
  server.Stop();
  PexLog("server: stopped by signal %d", signal);
  PexLogTerm();
  return 0;
}
