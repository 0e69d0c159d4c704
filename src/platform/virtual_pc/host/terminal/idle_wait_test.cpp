// The terminal host's waits while the program waits for a key: when each
// thread wakes by itself (pure functions of the times involved), and a whole
// wait on a real host thread: the first frame when the program first waits,
// no wake-up until the key, and the key reaching the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/virtual_pc/assembly.h"
#include "platform/virtual_pc/host/terminal/terminal_host.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace idle_wait_test {

namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kNever = INT64_MAX;

TEST(IdleDeadline, OnlyAFrameToShowOrAPauseAheadEndsTheWaitByItself) {
  struct Case {
    const char* what;
    bool frameWanted;
    std::int64_t lastFrame, pauseDeadline, want;
  };
  const std::int64_t now = 1000 * kMs;
  const Case cases[] = {
      {"nothing to show, no pause", false, now - 5 * kMs, INT64_MIN, kNever},
      {"a pause that is over", false, now - 5 * kMs, now - 1, kNever},
      {"a pause ahead", false, now - 5 * kMs, now + 2 * kMs, now + 2 * kMs},
      {"a frame, the last one 5 ms ago", true, now - 5 * kMs, INT64_MIN, now + 11 * kMs},
      {"a frame, the last one long ago: due now", true, now - 500 * kMs, INT64_MIN,
       now - 484 * kMs},
      {"a frame and a pause, the pause first", true, now - 5 * kMs, now + 1 * kMs,
       now + 1 * kMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IdleDeadline(now, c.frameWanted, c.lastFrame, c.pauseDeadline), c.want);
  }
}

TEST(PauseWaitEnd, APauseSleepsToItsEndUnlessSomethingIsDueSooner) {
  struct Case {
    const char* what;
    bool frameWanted;
    std::int64_t lastFrame, wake, want;
  };
  const std::int64_t now = 1000 * kMs;
  const std::int64_t count = now + 2 * kMs, end = now + 100 * kMs;
  const Case cases[] = {
      {"nothing due: the pause's end", false, now - 50 * kMs, kNever, end},
      {"a frame to show after the count", true, now, kNever, now + 16 * kMs},
      {"a frame to show before the count: the count", true, now - 15 * kMs, kNever, count},
      {"the ticker's period in the pause", false, now, now + 40 * kMs, now + 40 * kMs},
      {"the ticker's period after the pause", false, now, now + 400 * kMs, end},
      {"a frame and the period, the frame first", true, now - 4 * kMs, now + 40 * kMs,
       now + 12 * kMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PauseWaitEnd(count, end, c.frameWanted, c.lastFrame, c.wake), c.want);
  }
}

TEST(HostDeadline, AWaitingProgramTakesTheFrameTimeoutAway) {
  struct Case {
    const char* what;
    bool programWaits;
    std::int64_t decoder, grace, ticker, raisedForTicker, want;
  };
  const std::int64_t frame = 16 * kMs;
  const Case cases[] = {
      {"busy: the frame rate", false, kNever, kNever, kNever, INT64_MIN, frame},
      {"waiting, nothing else: no timeout", true, kNever, kNever, kNever, INT64_MIN, kNever},
      {"waiting, the ticker's period", true, kNever, kNever, 36'000 * kMs, INT64_MIN,
       36'000 * kMs},
      {"waiting, the ticker already raised for", true, kNever, kNever, 36'000 * kMs,
       36'000 * kMs, kNever},
      {"waiting, an Esc's timeout", true, 50 * kMs, kNever, kNever, INT64_MIN, 50 * kMs},
      {"waiting, a signal's grace", true, kNever, 1000 * kMs, kNever, INT64_MIN, 1000 * kMs},
      {"busy, an Esc's timeout first", false, 3 * kMs, kNever, kNever, INT64_MIN, 3 * kMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HostDeadline(frame, c.programWaits, c.decoder, c.grace, c.ticker, c.raisedForTicker),
              c.want);
  }
}

// Drive folders of their own, so that the test writes nothing into $HOME.
struct TemporaryDrives {
  MachineOptions options;
  std::string folders[3];
  TemporaryDrives() {
    for (int i = 0; i < 3; ++i) {
      std::string path = "/tmp/zyntraplex-idle-XXXXXX";
      if (mkdtemp(path.data()) != nullptr) folders[i] = path;
      options.drives[static_cast<std::size_t>(i)].folder = folders[i];
    }
  }
  ~TemporaryDrives() {
    for (const std::string& folder : folders)
      if (!folder.empty()) rmdir(folder.c_str());
  }
};

std::string Drain(int fd) {
  std::string all;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    all.append(buffer, static_cast<std::size_t>(n));
  }
  return all;
}

TEST(TerminalHostIdle, TheProgramSleepsUntilTheKeyAndTheFirstWaitShowsTheWholeScreen) {
  int input[2], output[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe2(output, O_NONBLOCK), 0);
  TemporaryDrives drives;
  TerminalHost host(ColorDepth::TrueColor, input[0], output[1]);
  KeyText key;
  // What the terminal had been sent, the frames and the program's wake-ups,
  // when both threads had gone to sleep.
  std::string shownAsleep;
  std::uint64_t framesAsleep = 0, programWakeupsAsleep = 0, hostWakeupsAsleep = 0;
  bool asleep = false;
  {
    const std::unique_ptr<VirtualPc> pc = AssembleVirtualPc(drives.options, host);
    ASSERT_TRUE(host.Start());
    SetCursor(1, 1);
    PutLine("WAITING FOR A KEY");
    // Empty polls return at once: the program does not wait before its
    // 64th. (A host too busy to get here within a frame's time may have
    // shown a frame meanwhile; the first wait still shows the whole screen.)
    for (int i = 0; i < 63; ++i) EXPECT_TRUE(PollKey().Empty());
    EXPECT_EQ(host.ProgramWakeups(), 0u);

    // The key is typed once both threads sleep: the program in its wait,
    // the host thread with no timeout. The bound only keeps a broken host
    // from hanging the suite.
    std::thread typist([&] {
      const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!host.SleepingUntilAnEvent() && std::chrono::steady_clock::now() < bound)
        std::this_thread::yield();
      asleep = host.SleepingUntilAnEvent();
      shownAsleep = Drain(output[0]);
      framesAsleep = host.FramesWritten();
      programWakeupsAsleep = host.ProgramWakeups();
      hostWakeupsAsleep = host.HostWakeups();
      [[maybe_unused]] const ssize_t n = write(input[1], "x", 1);
    });
    do key = PollKey(); while (key.Empty());
    typist.join();
    EXPECT_TRUE(host.HostWakeups() > hostWakeupsAsleep) << "the key woke the host thread";
    host.Stop();
  }
  ASSERT_TRUE(asleep) << "the program and the host thread never both slept";
  EXPECT_EQ(key.View(), "x");
  // Asleep, the program woke once: for the key.
  EXPECT_EQ(host.ProgramWakeups() - programWakeupsAsleep, 1u);
  // When the program first waited, the terminal had been sent what it drew,
  // and no frame came after: nothing changed.
  EXPECT_NE(shownAsleep.find("WAITING FOR A KEY"), std::string::npos);
  EXPECT_GE(framesAsleep, 1u);
  EXPECT_EQ(host.FramesWritten(), framesAsleep);
  EXPECT_EQ(Drain(output[0]), "");
  for (int fd : {input[0], input[1], output[0], output[1]}) close(fd);
}

}  // namespace

}  // namespace idle_wait_test
