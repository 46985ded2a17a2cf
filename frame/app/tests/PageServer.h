// A small web server for the page tests, on a loopback port the system picks: fixed pages, and a
// record of what it was asked.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace webtest {

// A small web server on a loopback port the system picks: fixed pages, and a record of what it
// was asked.
class PageServer {
 public:
  struct Request {
    std::string method, target, host, body;
  };
  PageServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 16);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~PageServer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(port_) + path;
  }
  void SetPage(const std::string& path, const std::string& html) {
    std::lock_guard lock(mu_);
    pages_[path] = html;
  }
  std::vector<Request> Requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  // Each connection has a thread of its own, so a connection the engine opens ahead and leaves
  // idle never holds up the next request, and reads wait as long as the peer takes.
  void Serve() {
    std::vector<std::thread> handlers;
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      handlers.emplace_back([this, c] { Handle(c); });
    }
    for (auto& t : handlers) t.join();
  }

  // Appends what the connection holds next; false once it is closed or the server stops.
  bool ReadMore(int c, std::string& in) {
    char buf[4096];
    while (!stop_) {
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) return false;
      in.append(buf, static_cast<std::size_t>(n));
      return true;
    }
    return false;
  }

  void Handle(int c) {
    std::string in;
    std::size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos && in.size() < 65536) {
      if (!ReadMore(c, in)) break;
      headEnd = in.find("\r\n\r\n");
    }
    if (headEnd == std::string::npos) {
      close(c);
      return;
    }
    Request r;
    const std::string head = in.substr(0, headEnd);
    r.method = head.substr(0, head.find(' '));
    r.target = head.substr(r.method.size() + 1, head.find(' ', r.method.size() + 1) - r.method.size() - 1);
    std::size_t length = 0;
    for (std::size_t at = 0; at < head.size();) {
      const std::size_t eol = std::min(head.find("\r\n", at), head.size());
      std::string line = head.substr(at, eol - at);
      std::string lower = line;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (lower.rfind("content-length:", 0) == 0) length = std::stoul(line.substr(15));
      if (lower.rfind("host:", 0) == 0) r.host = line.substr(line.find_first_not_of(' ', 5));
      at = eol + 2;
    }
    r.body = in.substr(headEnd + 4);
    while (r.body.size() < length && length < 65536) {
      if (!ReadMore(c, r.body)) break;
    }
    std::string page;
    {
      std::lock_guard lock(mu_);
      requests_.push_back(r);
      const std::string path = r.target.substr(0, r.target.find('?'));
      page = pages_.count(path) ? pages_[path] : "<html><body>stand-in page</body></html>";
    }
    const std::string out = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                            std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
    send(c, out.data(), out.size(), MSG_NOSIGNAL);
    close(c);
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::map<std::string, std::string> pages_;
  std::vector<Request> requests_;
};

}  // namespace webtest
