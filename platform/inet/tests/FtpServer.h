// A real FTP server for tests (pyftpdlib), serving one folder on a loopback port it picks itself.
// File names pass through as raw bytes, so GBK names can be checked on disk.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/inet/tests/Daemon.h"

namespace plat::test {

class FtpServer {
 public:
  static constexpr const char* kUser = "uploader";
  static constexpr const char* kPassword = "ftp-pass-9";

  // Serves `root` (which must exist); `work` is a folder for the script and the log. On failure
  // Error() says why.
  bool Start(const std::string& root, const std::string& work) {
    std::string python;
    for (const char* candidate : {"python3", "/usr/bin/python3"}) {
      if (RunQuiet({candidate, "-c", "import pyftpdlib"}) == 0) {
        python = candidate;
        break;
      }
    }
    if (python.empty()) {
      error_ = "no python3 with pyftpdlib (Debian package python3-pyftpdlib)";
      return false;
    }
    const std::string script = work + "/ftpserver.py";
    std::ofstream(script) << R"(import logging, sys, warnings
warnings.simplefilter('ignore')
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.WARNING)
authorizer = DummyAuthorizer()
authorizer.add_user(sys.argv[2], sys.argv[3], sys.argv[1], perm='elradfmwM')
authorizer.add_anonymous(sys.argv[1], perm='elrw')
FTPHandler.authorizer = authorizer
FTPHandler.unicode_errors = 'surrogateescape'
FTPHandler.auth_failed_timeout = 0.1
server = FTPServer(('127.0.0.1', 0), FTPHandler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever(timeout=0.2)
)";
    if (!daemon_.Start({python, script, root, kUser, kPassword}, work + "/ftpserver.log")) {
      error_ = "cannot start " + python;
      return false;
    }
    std::string line;
    if (!daemon_.ReadLine(line) || line.empty()) {
      error_ = "the FTP server did not report its port (see " + work + "/ftpserver.log)";
      return false;
    }
    port_ = static_cast<std::uint16_t>(std::stoi(line));
    if (!daemon_.WaitForPort(port_)) {
      error_ = "the FTP server does not accept connections";
      return false;
    }
    return true;
  }

  std::uint16_t Port() const { return port_; }
  const std::string& Error() const { return error_; }
  void Stop() { daemon_.Stop(); }

 private:
  Daemon daemon_;
  std::uint16_t port_ = 0;
  std::string error_;
};

}  // namespace plat::test
