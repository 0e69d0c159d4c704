// The journal on the headless virtual PC: every line a JSON object written
// when its step is over, the run's events in order, failures folded when they
// repeat unchanged, the program's own expected failures only counted, serial
// pairs read back changed, lost lines counted, and the screens the same with
// and without it. And its file: opened without following a link, refused
// unless regular, a line the host cannot take whole cut off again.
#include "platform/virtual_pc/host/journal/journal.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/burn_in_state.h"
#include "run/exit_program.h"
#include "control/start_up.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/machine.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace journal_test {

namespace {

using Json = nlohmann::json;

// Keeps the lines; fails those whose numbers (from 1) are listed.
class RecordingSink final : public JournalSink {
 public:
  std::vector<std::string> lines;
  std::vector<int> failing;
  bool Append(std::string_view line) override {
    ++count_;
    for (int n : failing)
      if (n == count_) return false;
    lines.emplace_back(line);
    return true;
  }
  std::string LastError() const override { return "No space left on device"; }
  std::vector<Json> Parsed() const {
    std::vector<Json> parsed;
    for (const std::string& line : lines) {
      EXPECT_EQ(line.back(), '\n');
      EXPECT_EQ(line.find('\n'), line.size() - 1) << "one object a line: " << line;
      parsed.push_back(Json::parse(line));  // throws, failing the test, if it is not JSON
    }
    return parsed;
  }
  std::vector<std::string> Events() const {
    std::vector<std::string> events;
    for (const Json& j : Parsed()) events.push_back(j.at("event"));
    return events;
  }

 private:
  int count_ = 0;
};

std::string FixedTime() { return "2026-12-24T08:00:00.000+00:00"; }

bool TestRunning(HeadlessPc& h) { return h.TrapEnabled() && h.TickerOn(); }
bool BetweenTests(HeadlessPc& h) { return !h.TrapEnabled(); }

// CPU and memory selected: one whole pass, the CPU test of the next, Esc.
void ScriptAPassAndABit(HeadlessPc& h) {
  h.Press('6').Press('3').Press('7');
  h.WaitFor(TestRunning).Tick(20).WaitFor(BetweenTests);  // the CPU test
  h.WaitFor(TestRunning).Checkpoints(150'000).Tick(25).WaitFor(BetweenTests);  // memory, past its wrap
  h.WaitFor(TestRunning).Checkpoints(1000).PressEsc().UntilEnd();
}

const Json* Find(const std::vector<Json>& lines, const std::string& event, int nth = 0) {
  for (const Json& j : lines)
    if (j.at("event") == event && nth-- == 0) return &j;
  return nullptr;
}

class JournalTest : public ::testing::Test {
 protected:
  JournalTest() { BurnInState = BurnInStateRecord{}; }
};

TEST_F(JournalTest, ARunsEventsInOrderWithTheSummary) {
  HeadlessPc h;
  h.SetWayOut(ExitProgram);
  h.KeyboardFlags() = 0;
  RecordingSink sink;
  Journal journal(sink, FixedTime);
  journal.Attach(h.pc());
  ScriptAPassAndABit(h);
  const RunResult r = h.Run(StartUp, 5'000'000);
  ASSERT_TRUE(r.ended);
  journal.Finish(r.status, 0, r.message);

  EXPECT_EQ(sink.Events(),
            (std::vector<std::string>{"start", "test-start", "test-end", "test-start", "test-end",
                                      "pass-end", "test-start", "stopping", "end", "summary"}));
  const std::vector<Json> lines = sink.Parsed();
  for (const Json& j : lines) EXPECT_EQ(j.at("time"), FixedTime());
  const Json& start = *Find(lines, "start");
  EXPECT_EQ(start["machine"]["adapter"], "vga");
  EXPECT_EQ(start["machine"]["floppies"], 2);
  EXPECT_EQ(start["machine"]["com1"]["kind"], "uart");
  EXPECT_EQ(start["machine"]["drives"]["C"]["folder"], h.Options().drives[2].folder);

  const Json& cpuEnd = *Find(lines, "test-end", 0);
  EXPECT_EQ(cpuEnd["test"], "cpu-functions");
  EXPECT_EQ(cpuEnd["ticks"], 20);
  EXPECT_EQ(cpuEnd["pass"], 1);
  EXPECT_NEAR(cpuEnd["test_seconds"].get<double>(), 20 * 36.0, 1e-6);
  const Json& memoryEnd = *Find(lines, "test-end", 1);
  EXPECT_EQ(memoryEnd["test"], "base-memory");
  EXPECT_EQ(memoryEnd["ticks"], 25);
  EXPECT_EQ((*Find(lines, "test-start", 2))["pass"], 2);
  EXPECT_EQ((*Find(lines, "stopping"))["why"], "esc");
  EXPECT_EQ((*Find(lines, "stopping"))["test"], "cpu-functions");

  const Json& end = *Find(lines, "end");
  EXPECT_EQ(end["how"], "esc");
  EXPECT_EQ(end["status"], 0);
  const Json& summary = *Find(lines, "summary");
  EXPECT_EQ(summary["passes"], 1);
  EXPECT_EQ(summary["tests_run"]["cpu-functions"], 2);
  EXPECT_EQ(summary["tests_run"]["base-memory"], 1);
  // The program's own failures: counted, never written one by one.
  EXPECT_GE(summary["failures"]["expected"]["segment_overflow"], 1);
  EXPECT_EQ(Find(lines, "failure"), nullptr);
  std::uint64_t expected = 0;
  for (const auto& [kind, count] : summary["failures"]["expected"].items())
    if (kind != "total") expected += count.get<std::uint64_t>();
  EXPECT_EQ(summary["failures"]["expected"]["total"].get<std::uint64_t>(), expected);
  EXPECT_EQ(summary["failures"]["unexpected"]["total"], 0);
  EXPECT_EQ(summary["verdict"], "nothing-unexpected");
  EXPECT_EQ(summary["failures"]["total"].get<std::uint64_t>(), expected);
  EXPECT_EQ(summary["lines_lost"], 0);
  EXPECT_EQ(journal.Notice(), "");
}

// What the run shows, step by step: every console operation with its
// arguments and text, and the grids at the end.
struct Shown {
  std::vector<std::string> operations;
  std::vector<std::string> text, foreground, background;
  int status = -1;
};

Shown RunShown(bool withJournal) {
  BurnInState = BurnInStateRecord{};
  HeadlessPc h;
  h.SetWayOut(ExitProgram);
  h.KeyboardFlags() = 0;
  h.StartTrace();
  RecordingSink sink;
  Journal journal(sink, FixedTime);
  if (withJournal) journal.Attach(h.pc());
  Shown shown;
  h.Press('6').Press('3').Press('7');
  h.WaitFor(TestRunning).Tick(20).WaitFor(BetweenTests);
  h.WaitFor(TestRunning).Checkpoints(5000).Do([&](HeadlessPc&) {
    shown.text = h.Text();
    shown.foreground = h.Foreground();
    shown.background = h.Background();
  });
  h.Tick(3).PressEsc().UntilEnd();
  const RunResult r = h.Run(StartUp, 5'000'000);
  shown.status = r.status;
  if (withJournal) journal.Finish(r.status, 0, r.message);
  for (const TraceEntry& e : h.Trace()) {
    std::ostringstream s;
    s << static_cast<int>(e.op) << ' ' << e.row << ',' << e.column << ' ' << e.foreground << '/'
      << e.background << ' ' << e.args[0] << ',' << e.args[1] << ',' << e.args[2] << ','
      << e.args[3] << ' ' << e.text << ' ' << e.checkpoint;
    shown.operations.push_back(s.str());
  }
  return shown;
}

TEST_F(JournalTest, TheScreensAreTheSameWithAndWithoutIt) {
  const Shown without = RunShown(false);
  const Shown with = RunShown(true);
  EXPECT_EQ(with.status, 0);
  EXPECT_EQ(with.status, without.status);
  EXPECT_FALSE(with.text.empty());
  EXPECT_EQ(with.text, without.text);
  EXPECT_EQ(with.foreground, without.foreground);
  EXPECT_EQ(with.background, without.background);
  ASSERT_EQ(with.operations.size(), without.operations.size());
  EXPECT_TRUE(with.operations == without.operations) << "a console operation differs";
}

// ---- Failures ------------------------------------------------------------------

int gAnswers = 0;
// Retry four times, then skip.
TrapAnswer RetryFourTimes(ErrorCode) {
  return ++gAnswers <= 4 ? TrapAnswer::Retry : TrapAnswer::SkipStep;
}
void OpenOnAProtectedDrive() {
  gAnswers = 0;
  ArmErrorTrap(RetryFourTimes);
  OpenFile("COPY.ASC", FileMode::Append, 1);
  DisarmErrorTrap();
  ArmErrorTrap([](ErrorCode) { return TrapAnswer::SkipStep; });
  SetCursor(0, 0);  // a failure of another kind: its own line
  DisarmErrorTrap();
  SetCursor(0, 1);  // none armed: the program ends with the message
}

TEST_F(JournalTest, TheVideoTestsProbesAndBordersAreOnlyCounted) {
  for (Adapter adapter : {Adapter::Vga, Adapter::Cga, Adapter::Mda}) {
    SCOPED_TRACE(static_cast<int>(adapter));
    BurnInState = BurnInStateRecord{};
    MachineOptions options;
    options.adapter = adapter;
    HeadlessPc h(options);
    h.SetWayOut(ExitProgram);
    h.PausesTakeNoTime();
    h.KeyboardFlags() = 0;
    RecordingSink sink;
    Journal journal(sink, FixedTime);
    journal.Attach(h.pc());
    h.Press('5').Press('7').WaitFor(TestRunning).Checkpoints(20'000).Tick(2).Checkpoints(20'000);
    h.PressEsc().UntilEnd();
    const RunResult r = h.Run(StartUp, 5'000'000);
    ASSERT_TRUE(r.ended);
    journal.Finish(r.status, 0, r.message);
    const std::vector<Json> lines = sink.Parsed();
    EXPECT_EQ(Find(lines, "failure"), nullptr) << (Find(lines, "failure") ? Find(lines, "failure")->dump() : "");
    const Json& expected = lines.back()["failures"]["expected"];
    EXPECT_GT(expected["adapter_probe"], 0);
    if (adapter == Adapter::Vga) {
      EXPECT_GT(expected["border"], 0);  // the clock's colours in mode 8
    }
  }
}

int FilesIn(const std::string& folder) {
  int count = 0;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir))
      count += std::string(entry->d_name) != "." && std::string(entry->d_name) != "..";
    ::closedir(dir);
  }
  return count;
}

TEST_F(JournalTest, StopAfterWithTheStorageTestsAndMemoryEndsCleanAndCountsThePasses) {
  // Thirty minutes of the machine at a hundred times: 18 s of the manual clock.
  MachineOptions options;
  options.timeScale = 100;
  options.stopAfterSeconds = 1800;
  // The diskette at the host's own speed: the test moves the clock by the
  // checkpoints it counts, which a drive's time would multiply.
  options.drives[0].speed = 0;
  HeadlessPc h(options);
  h.SetWayOut(ExitProgram);
  RecordingSink sink;
  Journal journal(sink, FixedTime);
  journal.Attach(h.pc());
  h.Press('1').Press('y').Press('n').Press('2').Press('3').Press('7');
  // The machine's time runs on by itself: a ticker period every 50,000
  // checkpoints, until the run ends; every 5,000 while the hard drive test
  // runs, whose bound is its ticks, so that it writes a tenth of the images
  // in the same machine time.
  int running = -1;
  h.OnRun([&running](RunEvent event, int item) {
    if (event == RunEvent::TestStarts) running = item;
  });
  std::uint64_t seen = 0;
  h.WaitFor([&seen, &running](HeadlessPc& h) {
    const std::uint64_t every =
        running == static_cast<int>(EquipmentItem::HardDrive) ? 5'000 : 50'000;
    if (h.TickerOn() && ++seen % every == 0) {
      const std::int64_t wait = h.TickerDeadline() - h.clock().MonotonicNanos();
      if (wait > 0) h.clock().Advance(wait);
    }
    return false;
  });
  const RunResult r = h.Run(StartUp, 50'000'000);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.status, 0);
  journal.Finish(r.status, 0, r.message);
  for (const DriveOptions& drive : h.Options().drives) EXPECT_EQ(FilesIn(drive.folder), 0);
  const std::vector<Json> lines = sink.Parsed();
  int passEnds = 0;
  for (const Json& j : lines) passEnds += j["event"] == "pass-end";
  EXPECT_GT(passEnds, 0);
  EXPECT_TRUE(lines.back()["tests_run"].contains("floppy-drives"));
  EXPECT_TRUE(lines.back()["tests_run"].contains("hard-drive"));
  EXPECT_TRUE(lines.back()["tests_run"].contains("base-memory"));
  EXPECT_EQ(lines.back()["passes"], passEnds);
  EXPECT_EQ((*Find(lines, "end"))["how"], "stop-after");
  EXPECT_EQ((*Find(lines, "stopping"))["why"], "stop-after");
  EXPECT_NEAR((*Find(lines, "stopping"))["seconds"].get<double>(), 1800, 1);
}

TEST_F(JournalTest, TheHardDrivesTerminalErrorIsAFailureLineAndTheEndSaysSo) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped during its pause" : "to its end");
    BurnInState = BurnInStateRecord{};
    MachineOptions options;
    options.drives[2].writeProtected = true;  // 70 on C: cannot be put right
    HeadlessPc h(options);
    h.SetWayOut(ExitProgram);
    RecordingSink sink;
    Journal journal(sink, FixedTime);
    journal.Attach(h.pc());
    h.Press('2').Press('7');
    if (stopped) {
      h.WaitFor([](HeadlessPc& h) { return h.RunFailed(); }).Checkpoints(10).Do([](HeadlessPc& h) {
        h.RequestStop(StopReason::Signal);
      });
    }
    h.UntilEnd();
    const RunResult r = h.Run(StartUp, 5'000'000);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 1);
    journal.Finish(r.status, 0, r.message);
    const std::vector<Json> lines = sink.Parsed();
    const Json* failure = Find(lines, "failure");
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ((*failure)["code"], 70);
    EXPECT_EQ((*failure)["drive"], "C");
    EXPECT_EQ((*failure)["test"], "hard-drive");
    // The handler ended the program itself, or a stop's way out did while
    // it paused.
    EXPECT_EQ((*failure)["answer"], stopped ? "way-out" : "end");
    if (stopped) {
      EXPECT_EQ((*failure)["why"], "signal");
    }
    EXPECT_EQ((*failure)["kind"], "unexpected");
    EXPECT_EQ((*Find(lines, "end"))["how"], "terminal-error");
    EXPECT_EQ((*Find(lines, "end"))["status"], 1);
    for (const DriveOptions& drive : h.Options().drives) EXPECT_EQ(FilesIn(drive.folder), 0);
  }
}

TEST_F(JournalTest, AFailureRepeatedUnchangedIsOneLineWithACount) {
  MachineOptions options;
  options.drives[2].writeProtected = true;
  HeadlessPc h(options);
  RecordingSink sink;
  Journal journal(sink, FixedTime);
  journal.Attach(h.pc());
  h.UntilEnd();
  const RunResult r = h.Run(OpenOnAProtectedDrive);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.status, 1);
  journal.Finish(r.status, 0, r.message);
  const std::vector<Json> lines = sink.Parsed();
  EXPECT_EQ(sink.Events(), (std::vector<std::string>{"start", "failure", "failure-repeated",
                                                     "failure", "failure", "failure", "end",
                                                     "summary"}));
  const Json& first = lines[1];
  EXPECT_EQ(first["code"], 70);
  EXPECT_EQ(first["message"], "Permission denied");
  EXPECT_EQ(first["operation"], "OpenFile");
  EXPECT_EQ(first["drive"], "C");
  EXPECT_EQ(first["answer"], "retry");
  EXPECT_EQ(lines[2]["count"], 3);
  EXPECT_EQ(lines[2]["answer"], "retry");
  EXPECT_EQ(lines[3]["answer"], "skip");
  EXPECT_EQ(lines[3]["code"], 70);
  EXPECT_EQ(lines[4]["code"], 5);
  EXPECT_EQ(lines[4]["answer"], "skip");
  EXPECT_EQ(lines[5]["answer"], "unhandled");
  EXPECT_EQ(lines[6]["how"], "unhandled-failure");
  EXPECT_EQ(lines[6]["status"], 1);
  EXPECT_EQ(lines[6]["message"], "Illegal function call");
  EXPECT_EQ(lines[7]["failures"]["total"], 7);
  EXPECT_EQ(lines[7]["failures"]["by_code"]["70"], 5);
  EXPECT_EQ(lines[7]["failures"]["by_code"]["5"], 2);
}

// ---- Serial pairs ----------------------------------------------------------------

// A UART whose data register gives back the character sent plus one.
class ChangingUart final : public PortDevice {
 public:
  bool Claims(std::uint16_t port) const override { return port >= 0x3F8 && port <= 0x3FF; }
  std::uint8_t In(std::uint16_t port) override {
    return port == 0x3F8 ? static_cast<std::uint8_t>(sent_ + 1) : 0x60;
  }
  void Out(std::uint16_t port, std::uint8_t value) override {
    if (port == 0x3F8) sent_ = value;
  }

 private:
  std::uint8_t sent_ = 0;
};

void SendAndReadBack() {
  OutPort(0x3FC, 0x10);  // loopback: what is sent comes back as received data
  OutPort(0x2FC, 0x10);
  OutPort(0x2F8, 'A');   // COM2, a good UART: the same character back
  InPort(0x2F8);
  OutPort(0x3F8, 'A');   // COM1 changes it
  InPort(0x3F8);
  InPort(0x3F8);         // a second read is no pair
  OutPort(0x3FC, 0x00);  // loopback off: what is sent leaves on the line
  OutPort(0x3F8, 'C');
  InPort(0x3F8);         // and what is read is no pair
  OutPort(0x3FB, 0x80);  // the divisor latch comes back as it was written
  OutPort(0x3F8, 12);
  InPort(0x3F8);
  EndProgram(0);
}

TEST_F(JournalTest, ASerialPairReadBackChangedIsALine) {
  HeadlessPc h;
  h.PlugPort(0, std::make_unique<ChangingUart>());
  RecordingSink sink;
  Journal journal(sink, FixedTime);
  journal.Attach(h.pc());
  h.UntilEnd();
  const RunResult r = h.Run(SendAndReadBack);
  journal.Finish(r.status, 0, r.message);
  const std::vector<Json> lines = sink.Parsed();
  EXPECT_EQ(sink.Events(), (std::vector<std::string>{"start", "serial-changed", "serial-changed",
                                                     "end", "summary"}));
  EXPECT_EQ(lines[1]["port"], "COM1");
  EXPECT_EQ(lines[1]["sent"], 'A');
  EXPECT_EQ(lines[1]["received"], 'B');
  EXPECT_EQ(lines[2]["sent"], 12);
  EXPECT_EQ(lines[2]["received"], 13);
  EXPECT_EQ(lines[4]["serial_changed"], 2);
}

// A file of C: written, a byte of it changed on the host between two
// steps, then read: a corruption line, and the summary counts it.
std::string CorruptedFolder;

void WriteChangeAndRead() {
  RunCommand("C:");
  OpenFile("DATA.TXT", FileMode::Append, 1);
  for (int i = 0; i < 20; ++i) WriteLine(1, "0123456789");
  CloseChannel(1);
  const std::string path = CorruptedFolder + "/DATA.TXT";
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "X", 1, 30), 1);
  ::close(fd);
  OpenFile("DATA.TXT", FileMode::Input, 1);
  (void)ReadItem(1);
  CloseChannel(1);
}

TEST_F(JournalTest, DataADriveFindsChangedIsACorruptionLine) {
  char folder[] = "/tmp/zx-journal-test.XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  CorruptedFolder = folder;
  MachineOptions options;
  options.drives[2].folder = folder;
  HeadlessPc h(options);
  RecordingSink sink;
  Journal journal(sink, FixedTime);
  journal.Attach(h.pc());
  h.UntilEnd();
  const RunResult r = h.Run(WriteChangeAndRead);
  journal.Finish(r.status, 0, r.message);
  (void)::unlink((CorruptedFolder + "/DATA.TXT").c_str());
  (void)::rmdir(folder);
  const std::vector<Json> lines = sink.Parsed();
  EXPECT_EQ(sink.Events(), (std::vector<std::string>{"start", "corruption", "end", "summary"}));
  const Json& line = lines.at(1);
  EXPECT_EQ(line["drive"], "C");
  EXPECT_EQ(line["file"], "DATA.TXT");
  EXPECT_EQ(line["offset"], 0);
  EXPECT_EQ(line["length"], 240);
  EXPECT_NE(line["expected"], line["found"]);
  EXPECT_EQ(line["expected"].get<std::string>().size(), 8u);
  EXPECT_FALSE(line.contains("short"));
  EXPECT_EQ(lines.at(3)["corruptions"], 1);
  // The file the run wrote and did not delete.
  EXPECT_EQ(lines.at(3)["files_left"], Json::array({"C:DATA.TXT"}));
}

TEST_F(JournalTest, TheSerialTestsPairsOnAFaultyPortAreLines) {
  MachineOptions options;
  options.com1.kind = SerialKind::Faulty;
  options.com1.faultRate = 0.3;
  options.com1.faultSeed = 7;
  HeadlessPc h(options);
  h.SetWayOut(ExitProgram);
  h.PausesTakeNoTime();
  h.KeyboardFlags() = 0;
  RecordingSink sink;
  Journal journal(sink, FixedTime);
  journal.Attach(h.pc());
  h.Press('4').Press('7').WaitFor(TestRunning).Checkpoints(30'000).PressEsc().UntilEnd();
  const RunResult r = h.Run(StartUp, 5'000'000);
  ASSERT_TRUE(r.ended);
  journal.Finish(r.status, 0, r.message);
  const std::vector<Json> lines = sink.Parsed();
  int changed = 0;
  for (const Json& j : lines) {
    if (j["event"] != "serial-changed") continue;
    ++changed;
    EXPECT_EQ(j["test"], "serial-ports");
    EXPECT_EQ(j["port"], "COM1");
    EXPECT_NE(j["sent"], j["received"]);
  }
  EXPECT_GT(changed, 0);
  EXPECT_EQ(lines.back()["serial_changed"], changed);
}

TEST_F(JournalTest, AnAbsentPortsReadsAreNoPairsAndAFaultyPortsSeedIsInTheSetUp) {
  MachineOptions options;
  options.com1.kind = SerialKind::None;
  options.com2.kind = SerialKind::Faulty;
  options.com2.faultRate = 0.25;
  options.com2.faultSeed = 1234;
  options.com2.seedGiven = true;
  HeadlessPc h(options);
  RecordingSink sink;
  Journal journal(sink, FixedTime);
  journal.Attach(h.pc());
  h.UntilEnd();
  const RunResult r = h.Run([] {
    OutPort(0x3F8, 'A');  // nothing there: FFh back, which is no changed pair
    InPort(0x3F8);
    EndProgram(0);
  });
  journal.Finish(r.status, 0, r.message);
  const std::vector<Json> lines = sink.Parsed();
  EXPECT_EQ(sink.Events(), (std::vector<std::string>{"start", "end", "summary"}));
  EXPECT_EQ(lines[0]["machine"]["com1"]["kind"], "none");
  EXPECT_EQ(lines[0]["machine"]["com2"]["kind"], "faulty");
  EXPECT_EQ(lines[0]["machine"]["com2"]["rate"], 0.25);
  EXPECT_EQ(lines[0]["machine"]["com2"]["seed"], 1234);
  EXPECT_EQ(lines[0]["machine"]["com2"]["seed_given"], true);
}

TEST_F(JournalTest, LostLinesAreCountedAndNeverStopTheRun) {
  HeadlessPc h;
  h.SetWayOut(ExitProgram);
  h.KeyboardFlags() = 0;
  RecordingSink sink;
  sink.failing = {2};  // the first test's start
  Journal journal(sink, FixedTime);
  journal.Attach(h.pc());
  h.Press('6').Press('7').WaitFor(TestRunning).Tick(20).WaitFor(BetweenTests);
  h.WaitFor(TestRunning).PressEsc().UntilEnd();
  const RunResult r = h.Run(StartUp, 5'000'000);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.status, 0);
  journal.Finish(r.status, 0, r.message);
  // After the first refused line only the end and the summary are tried:
  // no later line stands behind a hole.
  EXPECT_EQ(sink.Events(), (std::vector<std::string>{"start", "end", "summary"}));
  EXPECT_EQ(sink.Parsed().back()["lines_lost"], 5);
  EXPECT_EQ(journal.Notice(), "the journal lost 5 lines: No space left on device");
}

TEST_F(JournalTest, AStopRecordsWhyAndTheSignal) {
  struct Case {
    StopReason reason;
    int signal;
    const char* why;
    const char* how;
    int status;
  };
  const Case cases[] = {
      {StopReason::Signal, SIGTERM, "signal", "signal", 128 + SIGTERM},
      {StopReason::StopAfter, 0, "stop-after", "stop-after", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BurnInState = BurnInStateRecord{};
    HeadlessPc h;
    h.SetWayOut(ExitProgram);
    RecordingSink sink;
    Journal journal(sink, FixedTime);
    journal.Attach(h.pc());
    const StopReason reason = c.reason;
    h.Checkpoints(30).Do([reason](HeadlessPc& h) { h.RequestStop(reason); }).UntilEnd();
    const RunResult r = h.Run(StartUp, 1'000'000);
    journal.Finish(r.status, c.signal, r.message);
    const std::vector<Json> lines = sink.Parsed();
    EXPECT_EQ((*Find(lines, "stopping"))["why"], c.why);
    EXPECT_EQ((*Find(lines, "end"))["how"], c.how);
    EXPECT_EQ((*Find(lines, "end"))["status"], c.status);
    if (c.signal != 0) {
      EXPECT_EQ((*Find(lines, "end"))["signal"], "SIGTERM");
    }
  }
}

TEST_F(JournalTest, APictureOfTheScreenSavedIsALine) {
  HeadlessPc h;
  RecordingSink sink;
  Journal journal(sink, FixedTime);
  journal.Attach(h.pc());
  h.pc().ReportPicture("/tmp/shots/zyntraplex-0001.png");
  journal.Finish(0, 0, "");
  const std::vector<Json> lines = sink.Parsed();
  EXPECT_EQ(sink.Events(), (std::vector<std::string>{"start", "screenshot", "end", "summary"}));
  EXPECT_EQ(lines[1]["file"], "/tmp/shots/zyntraplex-0001.png");
}

TEST_F(JournalTest, AMachineThatOutlivesItsJournalCallsNothingOfIt) {
  HeadlessPc h;
  RecordingSink sink;
  {
    Journal journal(sink, FixedTime);
    journal.Attach(h.pc());
  }
  h.Checkpoints(20).PressEsc().UntilEnd();  // Esc on the menu: the exit reports Stopping
  const RunResult r = h.Run(StartUp, 1'000'000);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(sink.Events(), std::vector<std::string>{"start"});
}

TEST(JournalTime, Rfc3339WithItsOffset) {
  const std::string t = Rfc3339Now();
  // 2026-12-24T08:00:00.000+01:00
  ASSERT_EQ(t.size(), 29u) << t;
  EXPECT_EQ(t[4], '-');
  EXPECT_EQ(t[10], 'T');
  EXPECT_EQ(t[19], '.');
  EXPECT_TRUE(t[23] == '+' || t[23] == '-') << t;
  EXPECT_EQ(t[26], ':');
}

// ---- The file ------------------------------------------------------------------

class JournalFileTest : public ::testing::Test {
 protected:
  JournalFileTest() {
    char dir[] = "/tmp/zx-journal-XXXXXX";
    folder_ = ::mkdtemp(dir);
  }
  ~JournalFileTest() override {
    [[maybe_unused]] const int rc = std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  std::string Path(const char* name) const { return folder_ + "/" + name; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string folder_;
};

TEST_F(JournalFileTest, AppendsToWhatIsThereAndRefusesWhatIsNoPlainFile) {
  {
    std::ofstream(Path("run.jsonl")) << "{\"event\":\"earlier\"}\n";
    std::string why;
    auto file = JournalFile::Open(Path("run.jsonl"), why);
    ASSERT_TRUE(file) << why;
    EXPECT_TRUE(file->Append("{\"event\":\"next\"}\n"));
  }
  EXPECT_EQ(Read(Path("run.jsonl")), "{\"event\":\"earlier\"}\n{\"event\":\"next\"}\n");

  ASSERT_EQ(::symlink(Path("target").c_str(), Path("planted").c_str()), 0);
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* why;
  };
  const Case cases[] = {
      {Path("planted"), "is a symbolic link"},
      {folder_, "Is a directory"},
      {Path("fifo"), nullptr},  // no reader: refused one way or the other
      {"/dev/null", "is not a regular file"},
      {Path("missing/run.jsonl"), "No such file or directory"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(JournalFile::Open(c.path, why)) << c.path;
    EXPECT_FALSE(why.empty());
    if (c.why != nullptr) {
      EXPECT_EQ(why, c.why) << c.path;
    }
  }
  EXPECT_FALSE(std::ifstream(Path("target")).good()) << "the link was followed";
}

TEST_F(JournalFileTest, ALineTheHostCannotTakeWholeIsCutOffAgain) {
  const std::string path = Path("full.jsonl");
  std::ofstream(path) << "{\"a\":1}\n";
  // In a child: a file size limit stands in for a full disk.
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    std::string why;
    auto file = JournalFile::Open(path, why);
    if (!file) _exit(10);
    rlimit limit{20, 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    if (file->Append("{\"b\":2222222222222222222222}\n")) _exit(11);  // 30 bytes: cut at 20
    if (file->LastError().empty()) _exit(12);
    if (!file->Append("{\"c\":3}\n")) _exit(13);  // a short one still fits
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Read(path), "{\"a\":1}\n{\"c\":3}\n");
}

}  // namespace

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// A journal an earlier run left cut off in a line: the new run's lines start
// on a line of their own, and what was there stays as it was.
TEST(JournalFileOpenTest, ANewRunAfterACutOffLineStartsOnALineOfItsOwn) {
  struct Case { const char* before; const char* after; };
  const Case cases[] = {
      {"", "{}\n"},
      {"{\"event\":\"end\"}\n", "{\"event\":\"end\"}\n{}\n"},
      {"{\"event\":\"sta", "{\"event\":\"sta\n{}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    char path[] = "/tmp/zyntraplex-journal-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, c.before, std::strlen(c.before)),
              static_cast<ssize_t>(std::strlen(c.before)));
    ::close(fd);
    std::string error;
    {
      std::optional<JournalFile> file = JournalFile::Open(path, error);
      ASSERT_TRUE(file.has_value()) << error;
      EXPECT_TRUE(file->Append("{}\n"));
    }
    EXPECT_EQ(FileText(path), c.after);
    ::unlink(path);
  }
}

}  // namespace journal_test
