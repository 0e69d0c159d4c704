// Unattended runs in a real terminal: signals stop the program the way Esc
// does and it then dies of them (a shell reports 128 + the signal), Ctrl+C
// stops a shell loop around it, --stop-after ends a run by itself with
// status 0, the journal parses to its last line even after SIGKILL and jq
// reads its summary, and Alt+Esc does not stop a test while Esc does.
#include <gtest/gtest.h>

#include <signal.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux_harness.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace unattended_e2e_test {

namespace {

using namespace e2e;

constexpr const char* kEnvironment = "TERM=xterm-256color COLORTERM=truecolor";

std::string Journal(const Tmux& tmux) { return tmux.folder() + "/journal.jsonl"; }

std::string JournalOption(const Tmux& tmux) { return "--journal " + Quote(Journal(tmux)); }

// jq's answer to a filter over the journal read as a whole (-s), one line.
std::string Jq(const Tmux& tmux, const std::string& filter) {
  return RightTrimmed(Output("jq -r -s " + Quote(filter) + " " + Quote(Journal(tmux)) + " 2>&1 | tr -d '\\n'"));
}

// Every line is JSON: jq reads them all, and the file ends in a newline.
bool JournalParses(const Tmux& tmux) {
  const std::string text = ReadFile(Journal(tmux));
  if (text.empty() || text.back() != '\n') return false;
  return Output("jq -c . " + Quote(Journal(tmux)) + " >/dev/null 2>&1 && echo ok") == "ok\n";
}

bool TestRuns(const Tmux& tmux) { return tmux.ScreenHas("GENERAL CPU TEST"); }

// In a subshell, which notes the status also after SIGINT (an interactive
// shell abandons the rest of its command line then).
void StartCpuTest(const Tmux& tmux, const std::string& options) {
  tmux.StartProgram(kEnvironment, true, options);
  ASSERT_TRUE(tmux.WaitForMenu());
  tmux.Type("6");
  tmux.Type("7");
  ASSERT_TRUE(tmux.WaitFor([&] { return TestRuns(tmux); })) << tmux.Tmux_("capture-pane -p");
}

TEST(UnattendedE2e, ASignalDuringATestTakesItsWayOutThenEndsTheProcessByIt) {
  struct Case {
    int signal;
    const char* name;
  };
  for (const Case c : {Case{SIGTERM, "SIGTERM"}, Case{SIGHUP, "SIGHUP"}, Case{SIGINT, "SIGINT"}}) {
    SCOPED_TRACE(c.name);
    Tmux tmux;
    StartCpuTest(tmux, JournalOption(tmux));
    const pid_t pid = tmux.ProgramPid();
    ASSERT_GT(pid, 0);
    kill(pid, c.signal);
    ASSERT_TRUE(tmux.WaitForEnd());
    EXPECT_EQ(tmux.Status(), 128 + c.signal);
    EXPECT_TRUE(tmux.ModesRestored());
    EXPECT_TRUE(tmux.WaitFor([&] { return tmux.ScreenHas("SHELL-AFTER"); }));
    EXPECT_FALSE(tmux.ScreenHas("BURN-IN"));
    EXPECT_TRUE(JournalParses(tmux));
    EXPECT_EQ(Jq(tmux, "map(select(.event==\"stopping\"))[0] | .why + \" \" + .test"),
              "signal cpu-functions");
    EXPECT_EQ(Jq(tmux, "map(select(.event==\"end\"))[0] | .signal + \" \" + (.status|tostring)"),
              std::string(c.name) + " " + std::to_string(128 + c.signal));
  }
}

TEST(UnattendedE2e, CtrlCStopsAShellLoopAroundTheProgram) {
  Tmux tmux;
  const std::string f = tmux.folder();
  tmux.Type(std::string("clear; for i in 1 2; do echo RUN-$i >> ") + f + "/runs; " + kEnvironment +
            " " + Program() + " --drive-dir A=" + f + "/a --drive-dir B=" + f +
            "/b --drive-dir C=" + f + "/c; done; echo LOOP-DONE > " + f + "/status");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitForMenu());
  tmux.Keys("C-c");
  // The shell waits for input again: its prompt is the last line, and no
  // program runs under it.
  ASSERT_TRUE(tmux.WaitFor([&] {
    const std::vector<std::string> screen = tmux.Screen();
    std::string last;
    for (const std::string& line : screen)
      if (!RightTrimmed(line).empty()) last = RightTrimmed(line);
    return last == "$" && tmux.ProgramPid() == 0;
  })) << tmux.Tmux_("capture-pane -p");
  EXPECT_EQ(ReadFile(f + "/runs"), "RUN-1\n") << "the loop went on to a second run";
  EXPECT_FALSE(Exists(f + "/status")) << "the loop ran to its end";
}

TEST(UnattendedE2e, StopAfterEndsTheRunByItselfAndJqReadsTheSummary) {
  Tmux tmux;
  // 30 minutes of the machine at 1000 times: 1.8 s of the host. A pass of
  // the CPU (20 ticks, 720 s) and memory (25 ticks, 900 s) tests is 1620 s
  // of the machine, but how much of it the host gets through in 1.8 s
  // depends on how busy it is: what is checked holds at any pace.
  tmux.StartProgram(kEnvironment, false, "--stop-after 30m --time-scale 1000 " + JournalOption(tmux));
  ASSERT_TRUE(tmux.WaitForMenu());
  tmux.Type("6");
  tmux.Type("3");
  tmux.Type("7");
  ASSERT_TRUE(tmux.WaitForEnd()) << tmux.Tmux_("capture-pane -p");
  EXPECT_EQ(tmux.Status(), 0);
  EXPECT_TRUE(tmux.ModesRestored());
  EXPECT_TRUE(JournalParses(tmux));
  EXPECT_EQ(Jq(tmux, "map(select(.event==\"end\"))[0] | .how + \" \" + (.status|tostring)"),
            "stop-after 0");
  EXPECT_EQ(Jq(tmux, "map(select(.event==\"stopping\"))[0].why"), "stop-after");
  // The summary counts the passes the journal shows ended.
  EXPECT_EQ(Jq(tmux, "map(select(.event==\"summary\"))[0].passes"),
            Jq(tmux, "map(select(.event==\"pass-end\")) | length"));
  // The run's course: every test that started ended, in the pass order (CPU
  // then memory), after its whole tick bound, and a pass ends after both;
  // only the last test may be cut short by the stop, which then names it.
  const std::vector<std::string> course = Lines(Output(
      "jq -r 'select(.event|test(\"^(test-start|test-end|pass-end|stopping)$\")) | "
      "[.event, .test // \"-\", (.ticks // -1 | tostring), (.pass // 0 | tostring)] | join(\" \")' " +
      Quote(Journal(tmux))));
  ASSERT_FALSE(course.empty());
  EXPECT_EQ(course.back().rfind("stopping ", 0), 0u) << course.back();
  const std::string order[] = {"cpu-functions", "base-memory"};
  const std::map<std::string, int> bound = {{"cpu-functions", 20}, {"base-memory", 25}};
  std::size_t next = 0;  // the test the pass order wants next
  int pass = 1;
  std::string running;  // the test started and not yet ended
  for (std::size_t i = 0; i + 1 < course.size(); ++i) {
    SCOPED_TRACE(course[i]);
    std::istringstream fields(course[i]);
    std::string event, test;
    int ticks = 0, linePass = 0;
    fields >> event >> test >> ticks >> linePass;
    if (event == "test-start") {
      EXPECT_TRUE(running.empty());
      ASSERT_LT(next, 2u);
      EXPECT_EQ(test, order[next]);
      EXPECT_EQ(linePass, pass);
      running = test;
    } else if (event == "test-end") {
      EXPECT_EQ(test, running);
      EXPECT_GE(ticks, bound.at(test)) << "a test ended before its tick bound";
      running.clear();
      ++next;
    } else if (event == "pass-end") {
      EXPECT_TRUE(running.empty());
      EXPECT_EQ(next, 2u);
      EXPECT_EQ(linePass, pass);
      next = 0;
      ++pass;
    }
  }
  if (!running.empty()) {
    EXPECT_EQ(course.back(), "stopping " + running + " -1 0");
  }
}

TEST(UnattendedE2e, AJournalKilledWithSigkillParsesToItsLastLine) {
  Tmux tmux;
  StartCpuTest(tmux, "--time-scale 1000 " + JournalOption(tmux));
  // Some tests have started and ended.
  ASSERT_TRUE(tmux.WaitFor(
      [&] { return std::atoi(Jq(tmux, "map(select(.event==\"test-end\")) | length").c_str()) >= 2; }));
  const pid_t pid = tmux.ProgramPid();
  ASSERT_GT(pid, 0);
  kill(pid, SIGKILL);
  ASSERT_TRUE(tmux.WaitForEnd());
  EXPECT_EQ(tmux.Status(), 128 + SIGKILL);
  EXPECT_TRUE(JournalParses(tmux));
  EXPECT_EQ(Jq(tmux, ".[0].event"), "start");
}

TEST(UnattendedE2e, AltEscDoesNotEndATestAndEscDoes) {
  Tmux tmux;
  // A tick every 50 ms: the running time moves on a tenth of an hour in half a second.
  StartCpuTest(tmux, "--time-scale 720");
  tmux.Keys("M-Escape");  // Esc twice in one write
  // Long enough for the pair to be decoded and delivered: the running time
  // has moved on twice since.
  auto runningTime = [&] {
    for (const std::string& line : tmux.Screen())
      if (const auto at = line.find("RUNNING TIME:"); at != std::string::npos) return line.substr(at);
    return std::string();
  };
  for (int moves = 0; moves < 2; ++moves) {
    const std::string before = runningTime();
    ASSERT_TRUE(tmux.WaitFor([&] { return runningTime() != before || Exists(tmux.StatusFile()); }));
  }
  EXPECT_FALSE(Exists(tmux.StatusFile())) << "Alt+Esc ended the test";
  EXPECT_TRUE(TestRuns(tmux));
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForEnd());
  EXPECT_EQ(tmux.Status(), 0);
  EXPECT_TRUE(tmux.ModesRestored());
}

TEST(UnattendedE2e, AHangupWithTheTerminalGoneStillCleansUp) {
  Tmux tmux;
  StartCpuTest(tmux, JournalOption(tmux));
  const pid_t pid = tmux.ProgramPid();
  ASSERT_GT(pid, 0);
  // The window goes: its processes get SIGHUP and the terminal is gone, so
  // that every frame of the way out fails to be written.
  tmux.Tmux_("kill-window");
  ASSERT_TRUE(tmux.WaitFor([&] { return !Exists("/proc/" + std::to_string(pid)); }));
  EXPECT_TRUE(JournalParses(tmux));
  EXPECT_EQ(Jq(tmux, "map(select(.event==\"stopping\"))[0].why"), "signal");
  EXPECT_EQ(Jq(tmux, "map(select(.event==\"end\"))[0].signal"), "SIGHUP");
  EXPECT_EQ(Jq(tmux, "map(select(.event==\"summary\")) | length"), "1");
}

// Files in one of the harness's drive folders.
int FilesIn(const std::string& folder) {
  return std::atoi(Output("ls -A " + Quote(folder) + " | wc -l").c_str());
}

TEST(UnattendedE2e, SigtermDuringEachTestLeavesNoScratchFile) {
  struct Case {
    const char* keys;  // the selection (the floppy drives: A only)
    bool storage;      // the test writes scratch files: wait for one first
  };
  for (const Case c : {Case{"1yn", true}, Case{"2", true}, Case{"3", false}, Case{"4", false},
                       Case{"5", false}, Case{"6", false}}) {
    SCOPED_TRACE(c.keys);
    Tmux tmux;
    tmux.StartProgram(kEnvironment, true, "--time-scale 100");
    ASSERT_TRUE(tmux.WaitForMenu());
    tmux.Type(c.keys);
    tmux.Type("7");
    ASSERT_TRUE(tmux.WaitFor([&] { return !tmux.ScreenHas("EQUIPENT TO BE TESTED"); }));
    const std::string f = tmux.folder();
    if (c.storage) {
      ASSERT_TRUE(tmux.WaitFor([&] { return FilesIn(f + "/a") + FilesIn(f + "/c") > 0; }))
          << "the storage test made no scratch file";
    }
    const pid_t pid = tmux.ProgramPid();
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    ASSERT_TRUE(tmux.WaitForEnd());
    EXPECT_EQ(tmux.Status(), 128 + SIGTERM);
    EXPECT_TRUE(tmux.ModesRestored());
    for (const char* drive : {"a", "b", "c"}) EXPECT_EQ(FilesIn(f + "/" + drive), 0) << drive;
  }
}

TEST(UnattendedE2e, PicturesOfTheScreenAreInTheJournal) {
  Tmux tmux;
  const std::string shots = tmux.folder() + "/shots";
  mkdir(shots.c_str(), 0700);
  StartCpuTest(tmux, JournalOption(tmux) + " --screenshots " + Quote(shots));
  const pid_t pid = tmux.ProgramPid();
  ASSERT_GT(pid, 0);
  kill(pid, SIGUSR1);
  ASSERT_TRUE(tmux.WaitFor([&] { return Jq(tmux, "map(select(.event==\"screenshot\")) | length") == "1"; }));
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForEnd());
  EXPECT_EQ(tmux.Status(), 0);
  // The signal's picture and the last one, each a file in the folder.
  EXPECT_EQ(Jq(tmux, "map(select(.event==\"screenshot\")) | length"), "2");
  const std::string first = Jq(tmux, "map(select(.event==\"screenshot\"))[0].file");
  EXPECT_EQ(first.rfind(shots + "/", 0), 0u) << first;
  EXPECT_TRUE(Exists(first));
  EXPECT_EQ(Jq(tmux, "map(.event) | .[-4:] | join(\",\")"), "stopping,screenshot,end,summary");
}

TEST(UnattendedE2e, AJournalThatFailsLaterNeverStopsTheRunAndSaysSoAtTheEnd) {
  Tmux tmux;
  // A file size limit of 1 KB stands in for a full disk: the set-up line
  // fits, the lines of the end do not.
  tmux.StartProgram(std::string("ulimit -f 2; ") + kEnvironment, true,
                    "--time-scale 720 " + JournalOption(tmux));
  ASSERT_TRUE(tmux.WaitForMenu());
  tmux.Type("6");
  tmux.Type("7");
  ASSERT_TRUE(tmux.WaitFor([&] { return TestRuns(tmux); })) << tmux.Tmux_("capture-pane -p");
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForEnd());
  EXPECT_EQ(tmux.Status(), 0);
  EXPECT_TRUE(tmux.WaitFor([&] { return tmux.ScreenHas("zyntraplex: the journal lost "); }))
      << tmux.Tmux_("capture-pane -p");
  EXPECT_TRUE(tmux.ScreenHas("File too large"));
  EXPECT_TRUE(JournalParses(tmux));
  EXPECT_EQ(Jq(tmux, ".[0].event"), "start");
  EXPECT_EQ(Jq(tmux, "map(select(.event == \"summary\")) | length"), "0");
}

TEST(UnattendedE2e, StopAfterWakesAProgramAsleepOnTheMenu) {
  Tmux tmux;
  // Three seconds of the host, time enough to see the menu on a busy
  // machine: then nothing else wakes the menu's wait for a key.
  tmux.StartProgram(kEnvironment, false, "--stop-after 30s --time-scale 10 " + JournalOption(tmux));
  ASSERT_TRUE(tmux.WaitForMenu());
  ASSERT_TRUE(tmux.WaitForEnd());
  EXPECT_EQ(Jq(tmux, "map(select(.event==\"test-start\")) | length"), "0");
  EXPECT_EQ(tmux.Status(), 0);
  EXPECT_TRUE(tmux.ModesRestored());
  EXPECT_EQ(Jq(tmux, "map(select(.event==\"stopping\"))[0].why"), "stop-after");
}

}  // namespace

}  // namespace unattended_e2e_test
