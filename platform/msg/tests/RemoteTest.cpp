// Windows between processes: copy-data round trips, time-outs, posted messages, liveness, and
// what the endpoint does with bad records. The other end is a real process (msg_peer).

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/core/Sync.h"
#include "platform/msg/Remote.h"
#include "platform/msg/tests/MsgTestUtil.h"

namespace plat {
namespace {

using test::RecordingClass;

// Every test process gets a runtime folder of its own, inherited by its peers.
class RuntimeFolderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zelk-msg-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    parent_ = pattern;
    setenv("ZELK_RUNTIME_DIR", (parent_ + "/run").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(parent_, ec);
  }

 private:
  std::string parent_;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new RuntimeFolderEnvironment);

// A started msg_peer with its stdin and stdout as pipes.
class Peer {
 public:
  // `runtimeDir`, when given, replaces the inherited runtime folder.
  explicit Peer(const char* mode, const std::string& runtimeDir = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      if (std::strncmp(*e, "ZELK_RUNTIME_DIR=", 17) != 0) env.emplace_back(*e);
    }
    env.push_back("ZELK_RUNTIME_DIR=" + (runtimeDir.empty() ? RuntimeFolder() : runtimeDir));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_ = fork();
    if (pid_ == 0) {
      // A group of its own, whose link to the session is this process: a stopped member of a group
      // that loses its outside parent (the shell or runner above us ending) is sent SIGHUP.
      setpgid(0, 0);
      dup2(in[0], 0);
      dup2(out[1], 1);
      execle(ZELK_MSG_PEER, ZELK_MSG_PEER, mode, static_cast<char*>(nullptr), envp.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    handle_ = ReadHandle();
  }
  ~Peer() {
    if (stdin_ >= 0) close(stdin_);
    close(stdout_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Hwnd handle() const { return handle_; }
  // Stops the process and returns once it is stopped (SIGSTOP cannot be caught or ignored). A
  // process that had already ended is collected here; the failure says how it ended.
  void Stop() {
    kill(pid_, SIGSTOP);
    int status = 0;
    pid_t r;
    do {
      r = waitpid(pid_, &status, WUNTRACED);
    } while (r < 0 && errno == EINTR);
    ASSERT_EQ(r, pid_);
    if (!WIFSTOPPED(status)) {
      pid_ = -1;
      ADD_FAILURE() << "the peer had ended before it was stopped: "
                    << (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                          : "signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : -1));
    }
  }
  void Continue() {
    if (pid_ > 0) kill(pid_, SIGCONT);
  }
  void CloseStdin() {
    close(stdin_);
    stdin_ = -1;
  }
  // The exit code, or -1 when the process did not end within the bound or was ended by a signal.
  int WaitExit(int timeoutMs = 20000) {
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd < 0) return -1;
    pollfd p{pidfd, POLLIN, 0};
    int ready = poll(&p, 1, timeoutMs);
    close(pidfd);
    if (ready <= 0) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (WIFSIGNALED(status)) ADD_FAILURE() << "the peer was ended by signal " << WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  Hwnd ReadHandle() {
    std::string line;
    for (int i = 0; i < 32; ++i) {
      pollfd p{stdout_, POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) break;
      char c;
      if (read(stdout_, &c, 1) != 1 || c == '\n') break;
      line += c;
    }
    return static_cast<Hwnd>(std::strtoul(line.c_str(), nullptr, 10));
  }
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  Hwnd handle_ = 0;
};

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Remote, RuntimeFolderIsPrivateToTheUser) {
  const std::string& folder = RuntimeFolder();
  ASSERT_FALSE(folder.empty());
  struct stat st {};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
}

TEST(Remote, RuntimeFolderOfWrongModeIsMendedAndALinkIsRefused) {
  std::string base = std::filesystem::path(RuntimeFolder()).parent_path().string();
  std::string loose = base + "/loose";
  ASSERT_EQ(mkdir(loose.c_str(), 0755), 0);
  ASSERT_EQ(chmod(loose.c_str(), 0755), 0);
  {
    Peer peer("mute", loose);
    EXPECT_NE(peer.handle(), 0u);
    struct stat st {};
    ASSERT_EQ(stat(loose.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    peer.CloseStdin();
    EXPECT_EQ(peer.WaitExit(), 0);
  }
  std::string link = base + "/link";
  ASSERT_EQ(symlink(loose.c_str(), link.c_str()), 0);
  Peer refused("mute", link);
  EXPECT_EQ(refused.handle(), 0u);  // it could not expose its window
  EXPECT_EQ(refused.WaitExit(), 3);
}

TEST(Remote, HandlesDifferAcrossProcessesOfTheUser) {
  RecordingClass cls;
  std::vector<Hwnd> handles{cls.Create(), cls.Create()};
  for (Hwnd h : handles) DestroyWindow(h);
  {
    Peer a("mute"), b("mute"), c("mute");
    for (Peer* p : {&a, &b, &c}) {
      handles.push_back(p->handle());
      p->CloseStdin();
      EXPECT_EQ(p->WaitExit(), 0);
    }
  }
  std::sort(handles.begin(), handles.end());
  EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end());
  EXPECT_NE(handles.front(), 0u);
}

TEST(Remote, CopyDataRoundTripsABlockAndAResultBetweenProcesses) {
  std::string back;
  RecordingClass mine([&](Hwnd, std::uint32_t m, WParam, LParam l) -> LResult {
    if (m != kMsgCopyData) return 0;
    const auto* cd = reinterpret_cast<const CopyData*>(l);
    if (cd->code == 2) back.assign(static_cast<const char*>(cd->data), cd->size);
    return 1;
  });
  Hwnd here = mine.Create();
  ASSERT_TRUE(ExposeWindow(here));
  Peer peer("serve");
  ASSERT_NE(peer.handle(), 0u);
  EXPECT_NE(peer.handle(), here);
  EXPECT_TRUE(IsWindow(peer.handle()));
  EXPECT_FALSE(IsLocalWindow(peer.handle()));

  std::string block(70000, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
  LResult sum = 0;
  for (unsigned char c : block) sum += c;
  LResult result = 0;
  // The peer sends the reversed block back while we still wait for its answer.
  ASSERT_TRUE(SendCopyData(peer.handle(), here, 1, Bytes(block), 5000, &result));
  EXPECT_EQ(result, sum);
  EXPECT_EQ(back, std::string(block.rbegin(), block.rend()));
  // The plain send form reaches the other process as well, with a 64-bit result.
  CopyData cd{3, 0, nullptr};
  ASSERT_TRUE(SendMessageTimeout(peer.handle(), kMsgCopyData, here, reinterpret_cast<LParam>(&cd), 5000, &result));
  EXPECT_EQ(result, static_cast<LResult>(0x123456789LL));

  // A listed private message is posted; an unlisted one and one too wide for 32 bits are not.
  EXPECT_FALSE(PostMessage(peer.handle(), kMsgApp + 6, 0, 0));
  EXPECT_FALSE(PostMessage(peer.handle(), kMsgApp + 5, WParam(1) << 40, 0));
  EXPECT_TRUE(PostMessage(peer.handle(), kMsgApp + 5, 42, 0));
  EXPECT_EQ(peer.WaitExit(), 42);
  EXPECT_FALSE(IsWindow(peer.handle()));
  EXPECT_FALSE(SendCopyData(peer.handle(), here, 1, Bytes(block), 1000));
  EXPECT_FALSE(PostMessage(peer.handle(), kMsgApp + 5, 0, 0));
  DestroyWindow(here);
}

TEST(Remote, TimeOutFiresWhenTheReceiverDoesNotAnswerAndAnEndedProcessIsGone) {
  Peer peer("mute");
  ASSERT_NE(peer.handle(), 0u);
  EXPECT_TRUE(IsWindow(peer.handle()));  // its endpoint answers even while its thread is busy
  auto start = std::chrono::steady_clock::now();
  LResult result = 77;
  EXPECT_FALSE(SendCopyData(peer.handle(), 0, 1, Bytes("hello"), 300, &result));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(250));
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(result, 77);
  // A stopped process cannot answer, but it is not gone.
  peer.Stop();
  EXPECT_TRUE(IsWindow(peer.handle()));
  peer.Continue();
  peer.CloseStdin();
  EXPECT_EQ(peer.WaitExit(), 0);
  // It ended without clean-up: its endpoint file is still there but nobody listens.
  std::string stale = RuntimeFolder() + "/w" + std::to_string(peer.handle());
  EXPECT_TRUE(std::filesystem::exists(stale));
  EXPECT_FALSE(IsWindow(peer.handle()));
  // The next process to expose a window sweeps it away.
  Peer next("mute");
  EXPECT_NE(next.handle(), 0u);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(RuntimeFolder() + "/w" + std::to_string(next.handle())));
  next.CloseStdin();
  EXPECT_EQ(next.WaitExit(), 0);
}

// Raw records against an endpoint of this process, served by a thread that pumps.
class EndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Event ready(true, false);
    owner_ = std::thread([&] {
      window_ = cls_.Create();
      exposed_ = ExposeWindow(window_, {kMsgApp + 1, kMsgClose});
      threadId_ = CurrentThreadId();
      ready.Set();
      RunMessageLoop();
    });
    ASSERT_TRUE(ready.Wait(10000));
    ASSERT_TRUE(exposed_);
  }
  void TearDown() override {
    PostThreadMessage(threadId_, kMsgQuit, 0, 0);
    owner_.join();
  }
  int Connect() {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = RuntimeFolder() + "/w" + std::to_string(window_);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  }
  static void Put(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // Sends the words (and, with `leave`, closes the sending side), then reads until the endpoint
  // closes; returns the bytes it answered.
  std::vector<std::uint8_t> Exchange(std::initializer_list<std::uint32_t> words, bool leave = false) {
    int fd = Connect();
    std::vector<std::uint8_t> out;
    for (auto w : words) Put(out, w);
    EXPECT_EQ(send(fd, out.data(), out.size(), MSG_NOSIGNAL), static_cast<ssize_t>(out.size()));
    if (leave) shutdown(fd, SHUT_WR);
    std::vector<std::uint8_t> in;
    for (int i = 0; i < 64; ++i) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) break;
      std::uint8_t buf[64];
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.insert(in.end(), buf, buf + n);
    }
    close(fd);
    return in;
  }
  static std::uint32_t Word(const std::vector<std::uint8_t>& b, std::size_t i) {
    return b[4 * i] | b[4 * i + 1] << 8 | b[4 * i + 2] << 16 | std::uint32_t(b[4 * i + 3]) << 24;
  }

  static constexpr std::uint32_t kMagic = 0x534D4B5Au;
  RecordingClass cls_;
  std::thread owner_;
  Hwnd window_ = 0;
  bool exposed_ = false;
  std::uint32_t threadId_ = 0;
};

TEST_F(EndpointTest, BadRecordsAreRefusedAndTheConnectionClosed) {
  // Each closes the connection without reaching the window.
  EXPECT_TRUE(Exchange({0x12345678u, 1, window_, 0, 0, 0}).empty());          // bad magic
  EXPECT_TRUE(Exchange({kMagic, 1, window_ + 1, 0, 0, 0}).empty());           // not this endpoint's window
  EXPECT_TRUE(Exchange({kMagic, 9, window_, 0, 0, 0}).empty());               // unknown kind
  auto big = Exchange({kMagic, 1, window_, 0, 5, kMaxRemoteBlock + 1});       // oversized block
  ASSERT_EQ(big.size(), 24u);
  EXPECT_EQ(Word(big, 3), 2u);  // refused
  // A record cut short, then the caller leaves.
  EXPECT_TRUE(Exchange({kMagic, 1, window_, 0, 5, 10, 0x41414141u}, true).empty());
  // A system message is refused even when listed.
  auto system = Exchange({kMagic, 2, window_, kMsgClose, 0, 0});
  ASSERT_EQ(system.size(), 24u);
  EXPECT_EQ(Word(system, 3), 2u);
  EXPECT_TRUE(IsWindow(window_));
  // The endpoint still serves good records afterwards.
  auto post = Exchange({kMagic, 2, window_, kMsgApp + 1, 7, 0xFFFFFFFFu});
  ASSERT_EQ(post.size(), 24u);
  EXPECT_EQ(Word(post, 1), 0x82u);
  EXPECT_EQ(Word(post, 3), 0u);
  LResult r = 0;
  std::string block = "ok";
  CopyData cd{4, 2, block.data()};
  EXPECT_TRUE(RemoteSendCopyData(window_, 0, cd, 5000, &r));
  // The send may overtake the post, which waits in the queue: look for each.
  for (int i = 0; i < 5000 && cls_.Received().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::vector<Msg> got = cls_.Received();
  ASSERT_EQ(got.size(), 2u);
  if (got[0].message == kMsgCopyData) std::swap(got[0], got[1]);
  EXPECT_EQ(got[0].message, kMsgApp + 1);
  EXPECT_EQ(got[0].wParam, 7u);
  EXPECT_EQ(got[0].lParam, -1);  // lParam travels as a signed 32-bit value
  EXPECT_EQ(got[1].message, kMsgCopyData);
}

TEST_F(EndpointTest, DestroyedWindowReadsAsGoneAtOnce) {
  EXPECT_TRUE(RemoteIsAlive(window_));
  Hwnd h = window_;
  SendMessage(h, kMsgClose, 0, 0);  // DefWindowProc destroys it on its own thread
  EXPECT_FALSE(RemoteIsAlive(h));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(RemotePost(h, kMsgApp + 1, 0, 0));
}

}  // namespace
}  // namespace plat
