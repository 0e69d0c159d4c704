// The run's figures, counted from the machine's recorders.
#include "platform/virtual_pc/host/report/run_tally.h"

#include <cmath>
#include <cstdio>

#include "platform/virtual_pc/host/drives/drive_set.h"
#include "platform/dos_files.h"
#include "platform/virtual_pc/virtual_pc.h"

namespace {

// Counts what the machine's recorders report, sorts each failure into a kind and words the
// verdict. Attach registers the listeners. A raise puts its code on a stack and its outcome takes
// it off again, so the code left beneath tells whose handler was running. Finish collects the
// files left and sets finished_, after which the listeners count nothing more. FoundUnexpected and
// VerdictText work from the same counts.
constexpr int kFloppyItem = 0, kHardDriveItem = 1;

// Drops the fraction, counts a negative time as 0 and lets the hours grow past 24: 3725.9 gives
// "1:02:05".
std::string DurationText(double seconds) {
  const auto whole = static_cast<long long>(seconds < 0 ? 0 : std::floor(seconds));
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

// Lists the codes in rising order, as the map keeps them; an empty map gives an empty text.
std::string CodesText(const std::map<int, std::uint64_t>& codes) {
  std::string text;
  for (const auto& [code, count] : codes) {
    if (!text.empty()) text += ", ";
    text += std::to_string(code) + " " + std::string(ErrorMessage(code)) + " x" + std::to_string(count);
  }
  return text;
}

}  // namespace

// The order of the tests decides: a failure its site expects comes first, then the two recoveries
// from a full drive, and whatever matches none of them is unexpected.
FailureKind ClassifyFailure(const FailureSite& site, ErrorCode code, FailureOutcome outcome,
                            int within, int test) {
  // A failure that ends the run loses its site's excuse: the memory scan's overflow is expected
  // when its step is skipped, but unexpected when unhandled.
  const bool ends = outcome == FailureOutcome::Ended || outcome == FailureOutcome::Unhandled;
  if (site.expected != ExpectedFailure::None && !ends) return FailureKind::Expected;
  const bool storageTest = test == kFloppyItem || test == kHardDriveItem;
  // A full drive that the test's handler answered by starting again, and
  // the handler's own steps while it did.
  if (storageTest && code == kDiskFull && outcome == FailureOutcome::Retry)
    return FailureKind::Recovered;
  // Here the failure's own code does not matter, only the one being handled: a file not found
  // while a full drive is answered is recovered, but under a permission error it is not.
  if (storageTest && within == kDiskFull && outcome == FailureOutcome::SkippedInHandler)
    return FailureKind::Recovered;
  return FailureKind::Unexpected;
}

// These words are also the metrics' "kind" label values, so changing one renames a series.
const char* FailureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::Unexpected: return "unexpected";
    case FailureKind::Recovered: return "recovered";
    case FailureKind::Expected: return "expected";
  }
  return "?";
}

// Listeners stay registered with the machine; the null tells them that the tally is gone.
RunTally::~RunTally() { *self_ = nullptr; }

void RunTally::Attach(VirtualPc& pc) {
  // Kept after Finish too, as MachineSeconds still reads it, so the machine must outlive those
  // calls.
  pc_ = &pc;
  pc.recorders.run.push_back([self = self_](RunEvent event, int item) {
    RunTally* t = *self;
    if (t == nullptr || t->finished_) return;
    // The item indexes fixed arrays, so one out of range is not counted and runs as test -1.
    const bool known = item >= 0 && item < kItems;
    switch (event) {
      case RunEvent::TestStarts:
        t->test_ = known ? item : -1;
        t->testStart_ = t->MachineSeconds();
        if (known) ++t->runs_[static_cast<std::size_t>(item)];
        break;
      case RunEvent::TestEnds:
        if (known) {
          // One start time is enough as one test runs at a time: begun at 120 and ended at 134.5
          // gives 14.5. A test cut short never gets here, so its run counts as begun but not
          // ended.
          t->lastSeconds_[static_cast<std::size_t>(item)] = t->MachineSeconds() - t->testStart_;
          ++t->ended_[static_cast<std::size_t>(item)];
        }
        t->test_ = -1;
        break;
      case RunEvent::PassEnds: ++t->passes_; break;
      case RunEvent::Stopping: break;
    }
  });
  pc.recorders.raised.push_back([self = self_](const FailureSite& site, ErrorCode code) {
    if (RunTally* t = *self) t->OnRaised(site, code);
  });
  pc.recorders.failure.push_back(
      [self = self_](const FailureSite& site, ErrorCode code, FailureOutcome outcome) {
        if (RunTally* t = *self) t->OnFailure(site, code, outcome);
      });
  pc.ListenSerialChanges([self = self_](const SerialChange&) {
    if (RunTally* t = *self; t != nullptr && !t->finished_) ++t->serialChanged_;
  });
  pc.recorders.corruption.push_back([self = self_](const DriveCorruption&) {
    if (RunTally* t = *self; t != nullptr && !t->finished_) ++t->corruptions_;
  });
  pc.recorders.waiting.push_back([self = self_](bool begins) {
    RunTally* t = *self;
    if (t == nullptr || t->finished_) return;
    t->waitingNow_ = begins;
    // Counted as the wait begins; its end only clears the flag.
    if (begins) {
      ++t->waits_;
      t->waitingSince_ = t->MachineSeconds();
    }
  });
}

double RunTally::MachineSeconds() const { return pc_ != nullptr ? pc_->MachineSeconds() : 0; }

void RunTally::OnRaised(const FailureSite&, ErrorCode code) {
  if (!finished_) raising_.push_back(code);
}

void RunTally::OnFailure(const FailureSite& site, ErrorCode code, FailureOutcome outcome) {
  if (finished_) return;
  // Takes off this failure's own code, so the top is then the failure whose handler raised it.
  // With a full drive raised, then a file not found in its handler, the inner outcome sees the
  // full drive as within; the outer one later finds the stack empty and gets -1.
  if (!raising_.empty()) raising_.pop_back();
  const int within = raising_.empty() ? -1 : raising_.back();
  const FailureKind kind = ClassifyFailure(site, code, outcome, within, test_);
  // The kind's value is the index, so a new kind needs larger arrays.
  ++byKind_[static_cast<std::size_t>(kind)];
  ++byCode_[static_cast<std::size_t>(kind)][code];
  if (kind == FailureKind::Expected) ++expected_[static_cast<std::size_t>(site.expected)];
}

// Does nothing before Attach or on a second call, so the first ending stands.
void RunTally::Finish(int status, int signal) {
  if (finished_ || pc_ == nullptr) return;
  status_ = status;
  signal_ = signal;
  if (pc_->drives)
    for (const FileLeft& file : pc_->drives->FilesLeft())
      filesLeft_.push_back(std::string(1, static_cast<char>('A' + file.drive)) + ":" + file.name);
  // A program that ended at a prompt no longer waits, though the wait stays counted.
  waitingNow_ = false;
  finished_ = true;
}

// Recovered and expected failures do not count here, while a single wait at a prompt does. Files
// left can only tell after Finish.
bool RunTally::FoundUnexpected() const {
  return Failures(FailureKind::Unexpected) > 0 || serialChanged_ > 0 || corruptions_ > 0 ||
         waits_ > 0 || !filesLeft_.empty();
}

// Gives five lines whatever was found, with "none" where a list is empty.
std::string RunTally::VerdictText() const {
  std::string text;
  const auto line = [&text](const std::string& s) { text += "zyntraplex: " + s + "\n"; };
  line(std::to_string(passes_) + (passes_ == 1 ? " pass" : " passes") + " in " +
       DurationText(MachineSeconds()) + " of the machine's time");
  std::string runs;
  for (int i = 0; i < kItems; ++i) {
    // Items never begun are left out of the list.
    if (runs_[static_cast<std::size_t>(i)] == 0) continue;
    runs += (runs.empty() ? "" : ", ") + std::string(kJournalTestNames[static_cast<std::size_t>(i)]) + " " +
            std::to_string(runs_[static_cast<std::size_t>(i)]);
  }
  line("tests run: " + (runs.empty() ? std::string("none") : runs));
  const std::uint64_t unexpected = Failures(FailureKind::Unexpected);
  line("failures: " + std::to_string(unexpected) + " unexpected" +
       (unexpected > 0 ? " (" + CodesText(Codes(FailureKind::Unexpected)) + ")" : "") + "; " +
       std::to_string(Failures(FailureKind::Recovered)) + " recovered (full drives started afresh); " +
       std::to_string(Failures(FailureKind::Expected)) + " the program's own, expected");
  std::string left;
  for (const std::string& file : filesLeft_) left += (left.empty() ? "" : ", ") + file;
  line("serial bytes changed: " + std::to_string(serialChanged_) +
       "; data the drives found changed: " + std::to_string(corruptions_) +
       "; waits at a prompt: " + std::to_string(waits_) +
       "; files left: " + (left.empty() ? std::string("none") : left));
  line(FoundUnexpected() ? "verdict: UNEXPECTED FINDINGS, see above" : "verdict: nothing unexpected");
  return text;
}
