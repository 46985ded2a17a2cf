// File descriptors served by the thread's wait: callbacks, posted readiness, extra fds.

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/msg/FdEvent.h"
#include "platform/msg/tests/MsgTestUtil.h"

namespace plat {
namespace {

using test::RecordingClass;

// Checks how a thread's message wait serves file descriptors, using real pipes, sockets and
// eventfds. The tests make a descriptor ready, pump the queue on the same thread and then look at
// which callbacks ran or which messages arrived. Some use a second thread to make the event happen
// during the wait. Pipe closes both ends itself, so a test should remove its watches while the
// Pipe still exists.
struct Pipe {
  Pipe() { EXPECT_EQ(pipe(fd), 0); }
  ~Pipe() {
    close(fd[0]);
    close(fd[1]);
  }
  void Put(char c) { ASSERT_EQ(write(fd[1], &c, 1), 1); }
  char Take() {
    char c = 0;
    EXPECT_EQ(read(fd[0], &c, 1), 1);
    return c;
  }
  int fd[2];
};

TEST(FdWatch, ReadableFdRunsItsCallbackInsideGetMessage) {
  Pipe p;
  std::string got;
  FdWatchId id = WatchFd(p.fd[0], kFdRead, [&](int fd, unsigned events) {
    EXPECT_EQ(fd, p.fd[0]);
    EXPECT_TRUE(events & kFdRead);
    // Takes one byte per call on purpose: the second call only comes because the unread byte keeps
    // the pipe readable.
    got += p.Take();
    if (got.size() == 2) PostQuitMessage(0);
  });
  ASSERT_GT(id, 0);
  p.Put('a');
  p.Put('b');
  Msg m;
  EXPECT_FALSE(GetMessage(&m));  // both bytes served, level-triggered, then the quit
  EXPECT_EQ(got, "ab");
  EXPECT_TRUE(UnwatchFd(id));
  EXPECT_FALSE(UnwatchFd(id));
  EXPECT_EQ(WatchFd(-1, kFdRead, [](int, unsigned) {}), 0);
}

TEST(FdWatch, PeerHangUpIsReportedSoTheOwnerCanStop) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  std::vector<unsigned> seen;
  FdWatchId id = 0;
  id = WatchFd(sv[0], kFdRead, [&](int fd, unsigned events) {
    seen.push_back(events);
    char buf[8];
    // read() gives 0 once the peer has closed, and the socket stays readable from then on, so only
    // removing the watch ends the calls.
    if (read(fd, buf, sizeof buf) <= 0) {  // end of stream: stop watching, then quit
      UnwatchFd(id);
      PostQuitMessage(5);
    }
  });
  std::thread closer([&] { close(sv[1]); });
  EXPECT_EQ(RunMessageLoop(), 5);
  closer.join();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0] & kFdRead);
  EXPECT_TRUE(seen[0] & kFdError);
  EXPECT_FALSE(UnwatchFd(id));
  close(sv[0]);
}

TEST(FdWatch, PausedWatchIsNotServedAndWriteInterestWorks) {
  Pipe p;
  int reads = 0, writes = 0;
  FdWatchId r = WatchFd(p.fd[0], 0, [&](int, unsigned) { ++reads; });
  FdWatchId w = WatchFd(p.fd[1], kFdWrite, [&](int, unsigned events) {
    EXPECT_TRUE(events & kFdWrite);
    ++writes;
    // An empty pipe can always be written to, so without this pause the second PeekMessage would
    // count another write.
    SetFdInterest(w, 0);
  });
  p.Put('x');
  Msg m;
  EXPECT_FALSE(PeekMessage(&m));
  EXPECT_FALSE(PeekMessage(&m));
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(writes, 1);
  // The byte put in earlier is still unread, so restoring the interest is enough to get the
  // callback.
  SetFdInterest(r, kFdRead);
  EXPECT_FALSE(PeekMessage(&m));
  EXPECT_EQ(reads, 1);
  UnwatchFd(r);
  UnwatchFd(w);
}

TEST(FdWatch, PostingWatchPostsOnceUntilRearmed) {
  RecordingClass cls;
  Hwnd h = cls.Create();
  Pipe p;
  FdWatchId id = WatchFdPost(p.fd[0], kFdRead, h, kMsgApp + 1);
  p.Put('x');
  test::DrainQueue();
  test::DrainQueue();  // still unread: no second post while paused
  auto got = cls.Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, kMsgApp + 1);
  EXPECT_EQ(got[0].wParam, static_cast<WParam>(p.fd[0]));
  EXPECT_TRUE(got[0].lParam & kFdRead);
  // No new byte is written: rearming alone brings the second post, for the same unread 'x'.
  SetFdInterest(id, kFdRead);
  test::DrainQueue();
  EXPECT_EQ(cls.Received().size(), 2u);
  UnwatchFd(id);
  DestroyWindow(h);
}

TEST(FdWatch, MsgWaitForFdsTellsFdFromMessageFromTimeOut) {
  int efd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ASSERT_GE(efd, 0);
  const int fds[] = {efd};
  EXPECT_EQ(MsgWaitForFds(fds, 10), -1);
  std::uint64_t one = 1;
  ASSERT_EQ(write(efd, &one, sizeof one), 8);
  EXPECT_EQ(MsgWaitForFds(fds, 1000), 0);
  // Reading sets the eventfd's counter back to 0, so the next wait can only end through the
  // message.
  ASSERT_EQ(read(efd, &one, sizeof one), 8);
  PostThreadMessage(EnsureThreadQueue(), kMsgUser, 0, 0);
  // With one descriptor the only valid index is 0, so 1 stands for the queue. The message is not
  // taken by this wait, which is why WaitMessage(0) still finds it.
  EXPECT_EQ(MsgWaitForFds(fds, 1000), 1);
  EXPECT_TRUE(WaitMessage(0));
  test::DrainQueue();
  EXPECT_FALSE(WaitMessage(5));
  close(efd);
}

TEST(FdEvent, ResetRulesAndAWaitThatPumpsMessages) {
  FdEvent manual(true, false);
  FdEvent automatic(false, true);
  EXPECT_FALSE(manual.IsSet());
  EXPECT_TRUE(automatic.TryTake());
  EXPECT_FALSE(automatic.TryTake());
  EXPECT_FALSE(automatic.Wait(5));
  manual.Set();
  manual.Set();
  EXPECT_TRUE(manual.Wait(0));
  EXPECT_TRUE(manual.Wait(0));
  // One Reset undoes both calls of Set: the event holds a state, not a count.
  manual.Reset();
  EXPECT_FALSE(manual.IsSet());

  // Set from another thread while this one waits for it together with its queue.
  RecordingClass cls;
  Hwnd h = cls.Create();
  std::thread setter([&] {
    // Posted before the event is set, so once the loop has taken the event the message is already
    // queued and the DrainQueue of that same round delivers it.
    PostMessage(h, kMsgUser, 0, 0);
    automatic.Set();
  });
  const int fds[] = {automatic.fd()};
  bool taken = false;
  // Either the message or the event may end a wait first, so several rounds are allowed; a round
  // woken by the message just drains and waits again.
  for (int i = 0; i < 10 && !taken; ++i) {
    int r = MsgWaitForFds(fds, 10000);
    ASSERT_GE(r, 0);
    if (r == 0) taken = automatic.TryTake();
    test::DrainQueue();
  }
  setter.join();
  EXPECT_TRUE(taken);
  EXPECT_FALSE(automatic.IsSet());
  EXPECT_EQ(cls.Numbers(), (std::vector<std::uint32_t>{kMsgUser}));
  DestroyWindow(h);
}

}  // namespace
}  // namespace plat
