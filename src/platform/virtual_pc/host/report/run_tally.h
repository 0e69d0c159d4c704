// The run's figures as the machine reports them: passes, each test's runs
// and last duration, the failures by kind, the bytes the serial ports gave
// back changed, the data the drives found changed, the waits at a prompt.
// The journal, the verdict printed at the end and the metrics file all read
// their figures here, so that they agree.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "platform/virtual_pc/failure_site.h"
#include "platform/virtual_pc/machine_options.h"

// The names the journal, the verdict and the metrics give the equipment
// items, in the menu's order (the names --run takes).
inline constexpr const auto& kJournalTestNames = kItemNames;

class VirtualPc;

// The exit status of a --stop-after run that saw anything unexpected.
inline constexpr int kStatusFoundUnexpected = 3;

// What a failure was, for the burn-in's verdict.
enum class FailureKind : std::uint8_t {
  // Something the equipment or the host did that the run did not expect.
  Unexpected,
  // The tests' own recovery from a full drive: the diskette's copy file
  // started afresh, the hard drive's images deleted and begun again (and the
  // steps of that recovery that had nothing to do).
  Recovered,
  // The program's own failures in its normal course (the memory scan's
  // segment overflow, the CPU test's overflows, the graphics modes' border
  // failures, the display modes and pages the adapter probes find missing).
  Expected,
};

// within: the code whose error handler was running when this one was
// raised (its own step), or -1; test: the item whose test runs, or -1.
FailureKind ClassifyFailure(const FailureSite& site, ErrorCode code, FailureOutcome outcome,
                            int within, int test);
const char* FailureKindName(FailureKind kind);

class RunTally {
 public:
  static constexpr int kItems = 6;

  RunTally() = default;
  RunTally(const RunTally&) = delete;
  RunTally& operator=(const RunTally&) = delete;
  ~RunTally();

  // Listens to the machine from now on; Finish, or the tally's end, stops it.
  void Attach(VirtualPc& pc);
  // The program has ended: the status and signal it ended with, and the
  // files the drives say it left.
  void Finish(int status, int signal);
  // The status the process ends with, once the verdict has set it.
  void SetStatus(int status) { status_ = status; }

  // ---- The figures.
  std::uint64_t Passes() const { return passes_; }
  double MachineSeconds() const;
  // Each item's test: the runs begun, those ended, the machine's seconds
  // the last one that ended took.
  std::uint64_t Runs(int item) const { return runs_[static_cast<std::size_t>(item)]; }
  std::uint64_t Ended(int item) const { return ended_[static_cast<std::size_t>(item)]; }
  double LastSeconds(int item) const { return lastSeconds_[static_cast<std::size_t>(item)]; }
  int Test() const { return test_; }  // the item whose test runs, or -1
  std::uint64_t Failures(FailureKind kind) const { return byKind_[static_cast<std::size_t>(kind)]; }
  // The failures of one kind by code.
  const std::map<int, std::uint64_t>& Codes(FailureKind kind) const {
    return byCode_[static_cast<std::size_t>(kind)];
  }
  std::uint64_t Expected(ExpectedFailure which) const {
    return expected_[static_cast<std::size_t>(which)];
  }
  std::uint64_t SerialChanged() const { return serialChanged_; }
  std::uint64_t Corruptions() const { return corruptions_; }
  std::uint64_t Waits() const { return waits_; }
  bool WaitingNow() const { return waitingNow_; }
  double WaitingSince() const { return waitingSince_; }
  // Once finished: the files left, as "A:SOURCE.ASC".
  const std::vector<std::string>& FilesLeft() const { return filesLeft_; }
  bool Finished() const { return finished_; }
  int Status() const { return status_; }
  int Signal() const { return signal_; }

  // Anything the run did not expect: an unexpected failure, a changed
  // serial byte, data a drive found changed, a wait at a prompt, a file left.
  bool FoundUnexpected() const;

  // The verdict for standard error, a few lines, each "zyntraplex: ...".
  std::string VerdictText() const;

 private:
  void OnRaised(const FailureSite& site, ErrorCode code);
  void OnFailure(const FailureSite& site, ErrorCode code, FailureOutcome outcome);

  VirtualPc* pc_ = nullptr;
  std::shared_ptr<RunTally*> self_ = std::make_shared<RunTally*>(this);
  bool finished_ = false;
  std::uint64_t passes_ = 0;
  int test_ = -1;
  double testStart_ = 0;
  std::array<std::uint64_t, kItems> runs_{}, ended_{};
  std::array<double, kItems> lastSeconds_{};
  std::vector<ErrorCode> raising_;  // the raises whose outcome is still to come
  std::array<std::uint64_t, 3> byKind_{};
  std::array<std::map<int, std::uint64_t>, 3> byCode_{};
  std::array<std::uint64_t, 5> expected_{};
  std::uint64_t serialChanged_ = 0, corruptions_ = 0, waits_ = 0;
  bool waitingNow_ = false;
  double waitingSince_ = 0;
  std::vector<std::string> filesLeft_;
  int status_ = 0, signal_ = 0;
};
