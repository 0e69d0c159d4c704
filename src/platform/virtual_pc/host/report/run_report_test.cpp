// The run's figures and what is made of them: each failure's kind, the
// verdict's lines, and the metrics file (its format, and a write that is
// whole or nothing).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "platform/dos_files.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/virtual_pc/host/drives/drive_test_support.h"
#include "platform/virtual_pc/host/report/metrics.h"
#include "platform/virtual_pc/host/report/run_tally.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace run_report_test {

namespace {

constexpr int kFloppy = 0, kHardDrive = 1, kMemory = 2;

TEST(RunReport, EachFailureHasItsKind) {
  const FailureSite plain{"WriteLine", 0, -1, ExpectedFailure::None};
  const FailureSite overflow{"StoreSegment", -1, -1, ExpectedFailure::SegmentOverflow};
  struct Case {
    const char* what;
    FailureSite site;
    ErrorCode code;
    FailureOutcome outcome;
    int within, test;
    FailureKind kind;
  };
  const Case cases[] = {
      {"a full diskette started afresh", plain, kDiskFull, FailureOutcome::Retry, -1, kFloppy,
       FailureKind::Recovered},
      {"the full drive handler's own delete", plain, kFileNotFound,
       FailureOutcome::SkippedInHandler, kDiskFull, kFloppy, FailureKind::Recovered},
      {"a full C: begun again", plain, kDiskFull, FailureOutcome::Retry, -1, kHardDrive,
       FailureKind::Recovered},
      {"a protected diskette", plain, kPermissionDenied, FailureOutcome::Retry, -1, kFloppy,
       FailureKind::Unexpected},
      {"a step of a protected diskette's handler", plain, kFileNotFound,
       FailureOutcome::SkippedInHandler, kPermissionDenied, kFloppy, FailureKind::Unexpected},
      {"a full drive outside the storage tests", plain, kDiskFull, FailureOutcome::Retry, -1,
       kMemory, FailureKind::Unexpected},
      {"the memory scan's overflow", overflow, kOverflow, FailureOutcome::SkipStep, -1, kMemory,
       FailureKind::Expected},
      {"an overflow that ends the run", overflow, kOverflow, FailureOutcome::Unhandled, -1,
       kMemory, FailureKind::Unexpected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ClassifyFailure(c.site, c.code, c.outcome, c.within, c.test), c.kind);
  }
}

// A tally attached to a headless PC: nothing seen is a clean verdict; a
// changed serial byte or a file left is not, and the verdict says so.
TEST(RunReport, TheVerdictSaysWhatWasFound) {
  for (const bool leaveAFile : {false, true}) {
    SCOPED_TRACE(leaveAFile ? "a file left" : "clean");
    TempFolder c;
    MachineOptions options;
    options.drives[2].folder = c.Path();
    HeadlessPc h(options);
    RunTally tally;
    tally.Attach(h.pc());
    h.UntilEnd();
    const RunResult r = h.Run(leaveAFile ? [] {
      OpenFile("LEFT.ASC", FileMode::Append, 1);
      WriteLine(1, "LEFT");
      CloseChannel(1);
      EndProgram(0);
    } : [] { EndProgram(0); });
    tally.Finish(r.status, 0);
    EXPECT_EQ(tally.FoundUnexpected(), leaveAFile);
    const std::string text = tally.VerdictText();
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
      EXPECT_EQ(line.rfind("zyntraplex: ", 0), 0u) << line;
    EXPECT_EQ(count, 5);
    EXPECT_NE(text.find(leaveAFile ? "files left: C:LEFT.ASC" : "files left: none"), std::string::npos) << text;
    EXPECT_NE(text.find(leaveAFile ? "verdict: UNEXPECTED FINDINGS" : "verdict: nothing unexpected"),
              std::string::npos)
        << text;
  }
}

// The metrics file: every sample's metric has its help and type before it,
// names and labels as the text format wants them, the values the tally's.
TEST(RunReport, TheMetricsTextIsTheExpositionFormat) {
  const RunTally tally;  // nothing run yet
  const std::string text = MetricsFile::Text(tally, 3, 1.5e9);
  std::map<std::string, std::string> typed;
  std::map<std::string, double> samples;
  const std::regex help(R"(# HELP ([a-z_]+) .+)"), type(R"(# TYPE ([a-z_]+) (counter|gauge))");
  const std::regex sample(R"(([a-z_]+)(\{[a-z]+="[^"]*"(,[a-z]+="[^"]*")*\})? (-?[0-9.e+]+))");
  std::istringstream lines(text);
  std::string last;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, help)) {
      last = m[1];
    } else if (std::regex_match(line, m, type)) {
      EXPECT_EQ(m[1], last) << line;
      typed[m[1]] = m[2];
    } else {
      ASSERT_TRUE(std::regex_match(line, m, sample)) << line;
      EXPECT_TRUE(typed.count(m[1])) << "no TYPE before " << line;
      samples[std::string(m[1]) + std::string(m[2])] = std::stod(m[4]);
    }
  }
  EXPECT_EQ(typed["zyntraplex_passes_total"], "counter");
  EXPECT_EQ(samples["zyntraplex_passes_total"], 0);
  EXPECT_EQ(samples["zyntraplex_running"], 0);
  EXPECT_EQ(samples["zyntraplex_exit_status"], 3);
  EXPECT_EQ(samples["zyntraplex_last_write_timestamp_seconds"], 1.5e9);
  EXPECT_EQ(samples["zyntraplex_failures_total{kind=\"unexpected\",code=\"all\"}"], 0);
  EXPECT_EQ(samples.count("zyntraplex_test_runs_total{item=\"floppy-drives\"}"), 1u);
  // Still running: no exit status yet.
  EXPECT_EQ(MetricsFile::Text(tally, std::nullopt, 0).find("zyntraplex_exit_status"), std::string::npos);
}

// Written whole: the file is replaced, no temporary is left beside it, and
// a folder that takes no file is refused at the open.
TEST(RunReport, TheMetricsFileIsReplacedWholeAndAFolderThatTakesNoneIsRefused) {
  TempFolder folder;
  std::string why;
  auto metrics = MetricsFile::Open(folder / "run.prom", why);
  ASSERT_NE(metrics, nullptr) << why;
  EXPECT_EQ(HostEntries(folder.Path()), std::vector<std::string>{"run.prom"});
  const std::string first = ReadHostFile(folder / "run.prom");
  EXPECT_NE(first.find("zyntraplex_running 1"), std::string::npos);
  EXPECT_EQ(metrics->Failed(), 0u);
  EXPECT_EQ(MetricsFile::Open(folder / "missing/run.prom", why), nullptr);
  EXPECT_NE(why.find("cannot be made"), std::string::npos) << why;
  // A folder the file cannot be renamed into: a folder in the file's place.
  ASSERT_EQ(::mkdir((folder / "taken.prom").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((folder / "taken.prom/x").c_str(), 0700), 0);
  EXPECT_EQ(MetricsFile::Open(folder / "taken.prom", why), nullptr);
  EXPECT_NE(why.find("cannot be put in place"), std::string::npos) << why;
  std::vector<std::string> names = HostEntries(folder.Path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"run.prom", "taken.prom"})) << "no temporary left";
}

}  // namespace

}  // namespace run_report_test
