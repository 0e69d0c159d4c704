// The journal: a recorder attached to the virtual PC that writes one JSON
// object a line (the machine's set-up, each test's start and end, the
// failures and their answers, serial pairs read back changed, data a drive
// found changed since it was written, each pass,
// screenshots, the end and a closing summary). Each line is handed to its
// sink when the step it records is over. It never touches the screen and
// never stops the run: a sink that fails loses lines, counted for the notice
// at the end.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/virtual_pc/host/journal/journal_file.h"
#include "platform/virtual_pc/host/report/run_tally.h"
#include "platform/virtual_pc/virtual_pc.h"


// The events of the journal's lines (the "event" of each), in the order a
// run first writes them; --help, the man page and the README name them all.
enum class JournalEvent : std::uint8_t {
  Start, TestStart, TestEnd, Waiting, Failure, FailureRepeated, SerialChanged, Corruption,
  PassEnd, Screenshot, Stopping, End, Summary
};
inline constexpr std::array<std::string_view, 13> kJournalEvents = {
    "start",          "test-start", "test-end", "waiting",    "failure",
    "failure-repeated", "serial-changed", "corruption", "pass-end", "screenshot",
    "stopping",       "end",        "summary"};
constexpr std::string_view EventName(JournalEvent event) {
  return kJournalEvents[static_cast<std::size_t>(event)];
}

// The host's time of day in RFC 3339 with its offset, to the millisecond.
std::string Rfc3339Now();

class Journal {
 public:
  // now gives the text of the "time" field of each line.
  // The summary's figures come from tally, attached by its owner; without
  // one the journal keeps a tally of its own.
  explicit Journal(JournalSink& sink, std::function<std::string()> now = Rfc3339Now,
                   RunTally* tally = nullptr);
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  ~Journal();

  // Writes the set-up line and listens to the machine from now on (until
  // Finish, or until the journal goes).
  void Attach(VirtualPc& pc);
  // A picture of the screen was saved to that file.
  void Screenshot(const std::string& file);
  // The program has ended: the end line and the summary; the listeners go.
  void Finish(int status, int signal, const std::string& message);
  // A notice for standard error when lines were lost, else empty.
  std::string Notice() const;


 private:
  using Json = nlohmann::ordered_json;
  Json Line(JournalEvent event);
  void Write(const Json& line);
  void FlushRepeats();
  void OnRun(RunEvent event, int item);
  void OnRaised(const FailureSite& site, ErrorCode code);
  void OnFailure(const FailureSite& site, ErrorCode code, FailureOutcome outcome);
  void OnWaiting(bool begins);
  void OnSerialChanged(const SerialChange& changed);
  void OnCorruption(const DriveCorruption& corruption);

  JournalSink& sink_;
  std::function<std::string()> now_;
  VirtualPc* pc_ = nullptr;
  // What the machine's run listener reaches the journal through: cleared
  // when the journal goes, so that a PC that outlives it calls nothing.
  std::shared_ptr<Journal*> self_ = std::make_shared<Journal*>(this);
  bool finished_ = false;

  // The run.
  std::uint64_t passes_ = 0;
  int test_ = -1;  // the item whose test runs, else -1
  double testStartSeconds_ = 0;
  std::uint64_t testStartTicks_ = 0;
  std::array<std::uint64_t, 6> testRuns_{};

  // The figures of the summary.
  RunTally* tally_;
  std::unique_ptr<RunTally> ownTally_;
  // The failures raised whose outcome is still to come (a handler's own
  // failures and its wait come between): when each happened.
  struct Raising {
    std::string time;  // (empty, seconds -1: taken when it is written)
    double seconds;
    ErrorCode code;
    std::uint64_t pass;
    double waitingSince;  // the machine's time its prompt began waiting; -1: none
  };
  std::vector<Raising> raising_;
  // The last failure written, and how often it came again unchanged since
  // (other lines between, a test's start or a pass's end, do not break the
  // run: a prompt answered the same way all weekend stays a line a pass),
  // with the first and the last of those times.
  Json lastFailure_;
  std::uint64_t repeats_ = 0;
  double repeatsSince_ = 0, repeatLastSeconds_ = 0;
  std::string repeatFirst_, repeatLast_;

  // The sink.
  std::uint64_t written_ = 0, lost_ = 0;
  std::string lastError_;
};
