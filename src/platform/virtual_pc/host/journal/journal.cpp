// The journal's lines: what each event writes, the counting for the summary,
// and the folding of a failure that repeats unchanged into one line.
#include "platform/virtual_pc/host/journal/journal.h"

#include <signal.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/machine.h"
#include "platform/virtual_pc/host/drives/drive_set.h"

namespace {

// A run of one failure repeated unchanged is written out at least this often
// (of the machine's time), so that a run killed meanwhile loses little.
constexpr double kRepeatLineSeconds = 3600;

const char* AdapterName(Adapter adapter) {
  switch (adapter) {
    case Adapter::Vga: return "vga";
    case Adapter::Ega: return "ega";
    case Adapter::Cga: return "cga";
    case Adapter::Mda: return "mda";
  }
  return "?";
}

const char* OutcomeName(FailureOutcome outcome) {
  switch (outcome) {
    case FailureOutcome::Retry: return "retry";
    case FailureOutcome::SkipStep: return "skip";
    case FailureOutcome::Ended: return "end";
    case FailureOutcome::SkippedInHandler: return "skipped-in-handler";
    case FailureOutcome::Unhandled: return "unhandled";
  }
  return "?";
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    default: return "signal";
  }
}

const char* StopWhy(StopReason reason) {
  switch (reason) {
    case StopReason::Signal: return "signal";
    case StopReason::StopAfter: return "stop-after";
    case StopReason::None: return "esc";
  }
  return "?";
}

std::string DriveName(int drive) { return std::string(1, static_cast<char>('A' + drive)); }

// A block's CRC-32 as 8 hex digits.
std::string Crc32Text(std::uint32_t crc) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, crc >>= 4) text[static_cast<std::size_t>(i)] = kDigits[crc & 15];
  return text;
}

// Seconds to the millisecond: finer says nothing of a test's time.
double Millis(double seconds) { return std::round(seconds * 1000) / 1000; }

}  // namespace

std::string Rfc3339Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char date[32] = {}, offset[8] = {};
  strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  strftime(offset, sizeof offset, "%z", &local);  // +hhmm
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(now.tv_nsec / 1'000'000));
  const std::string zone(offset);
  // RFC 3339 writes the offset with a colon: +hh:mm.
  return std::string(date) + millis + zone.substr(0, 3) + ":" + zone.substr(3, 2);
}

Journal::Journal(JournalSink& sink, std::function<std::string()> now, RunTally* tally)
    : sink_(sink), now_(std::move(now)), tally_(tally) {
  if (tally_ == nullptr) {
    ownTally_ = std::make_unique<RunTally>();
    tally_ = ownTally_.get();
  }
}

Journal::~Journal() { *self_ = nullptr; }

Journal::Json Journal::Line(JournalEvent event) {
  Json line;
  line["time"] = now_();
  line["event"] = EventName(event);
  if (pc_ != nullptr) line["seconds"] = Millis(pc_->MachineSeconds());
  return line;
}

void Journal::Write(const Json& line) {
  // After the first line the host refused (a full disk), only the end and
  // the summary are tried: the journal stays a whole record up to where it
  // broke off, with no later lines that happened to fit between lost ones.
  const std::string& event = line["event"].get_ref<const std::string&>();
  if (lost_ > 0 && event != EventName(JournalEvent::End) &&
      event != EventName(JournalEvent::Summary)) {
    ++lost_;
    return;
  }
  // Folder names may hold bytes that are not UTF-8: they are replaced, never
  // a reason to lose the line.
  std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
  text += '\n';
  if (sink_.Append(text)) {
    ++written_;
  } else {
    ++lost_;
    lastError_ = sink_.LastError();
  }
}

void Journal::FlushRepeats() {
  if (repeats_ == 0) return;
  Json line = Line(JournalEvent::FailureRepeated);
  for (const char* key : {"test", "code", "message", "operation", "drive", "port", "kind", "answer"})
    if (lastFailure_.contains(key)) line[key] = lastFailure_[key];
  line["count"] = repeats_;
  // The first and the last of the repeats: when each happened.
  line["first_time"] = repeatFirst_;
  line["first_seconds"] = Millis(repeatsSince_);
  line["last_time"] = repeatLast_;
  line["last_seconds"] = Millis(repeatLastSeconds_);
  repeats_ = 0;
  Write(line);
}

void Journal::Attach(VirtualPc& pc) {
  pc_ = &pc;
  const MachineOptions& o = pc.options;
  Json machine;
  machine["adapter"] = AdapterName(o.adapter);
  machine["floppies"] = o.floppies;
  Json drives;
  for (std::size_t i = 0; i < o.drives.size(); ++i) {
    const DriveOptions& d = o.drives[i];
    Json drive;
    // The folder the drive really uses (a default one resolved), and
    // whether it was given.
    if (pc.drives) drive["folder"] = pc.drives->Drive(static_cast<int>(i)).Folder();
    else drive["folder"] = d.folder;
    drive["folder_given"] = !d.folder.empty();
    if (d.size) drive["size"] = *d.size;
    drive["write_protect"] = d.writeProtected;
    drive["sync"] = d.sync;
    // Bytes a second on the machine's clock; 0: the host's own speed.
    drive["speed"] = d.speed.value_or(i < 2 ? kDisketteBytesPerSecond : 0);
    drive["verify"] = d.verify;
    drives[DriveName(static_cast<int>(i))] = drive;
  }
  machine["drives"] = drives;
  for (const auto& [name, port] : {std::pair{"com1", o.com1}, std::pair{"com2", o.com2}}) {
    Json serial;
    switch (port.kind) {
      case SerialKind::Uart: serial["kind"] = "uart"; break;
      case SerialKind::None: serial["kind"] = "none"; break;
      case SerialKind::Faulty:
        serial["kind"] = "faulty";
        serial["rate"] = port.faultRate;
        // The seed in use, given or chosen: the same one repeats the run.
        serial["seed"] = port.faultSeed;
        serial["seed_given"] = port.seedGiven;
        break;
    }
    machine[name] = serial;
  }
  machine["time_scale"] = o.timeScale;
  if (o.stopAfterSeconds > 0) machine["stop_after_seconds"] = o.stopAfterSeconds;
  if (!o.screenshots.empty()) machine["screenshots"] = o.screenshots;
  machine["run"] = o.runItems;
  machine["display"] = o.display == MachineOptions::Display::None ? "none" : "terminal";
  machine["blocks"] = o.blocks == MachineOptions::Blocks::Sextant ? "sextant" : "quadrant";
  if (!o.journal.empty()) machine["journal"] = o.journal;
  if (!o.metrics.empty()) machine["metrics"] = o.metrics;
  Json line = Line(JournalEvent::Start);
  line["program"] = "zyntraplex";
#ifdef ZX_VERSION
  line["version"] = ZX_VERSION;
#endif
  line["machine"] = machine;
  Write(line);

  pc.recorders.run.push_back([self = self_](RunEvent event, int item) {
    if (*self != nullptr) (*self)->OnRun(event, item);
  });
  pc.recorders.pictures.push_back([self = self_](const std::string& file) {
    if (*self != nullptr) (*self)->Screenshot(file);
  });
  pc.recorders.corruption.push_back([self = self_](const DriveCorruption& corruption) {
    if (*self != nullptr) (*self)->OnCorruption(corruption);
  });
  pc.recorders.raised.push_back([self = self_](const FailureSite& site, ErrorCode code) {
    if (*self != nullptr) (*self)->OnRaised(site, code);
  });
  pc.recorders.failure.push_back(
      [self = self_](const FailureSite& site, ErrorCode code, FailureOutcome outcome) {
        if (*self != nullptr) (*self)->OnFailure(site, code, outcome);
      });
  pc.recorders.waiting.push_back([self = self_](bool begins) {
    if (*self != nullptr) (*self)->OnWaiting(begins);
  });
  pc.ListenSerialChanges([self = self_](const SerialChange& change) {
    if (*self != nullptr) (*self)->OnSerialChanged(change);
  });
  if (ownTally_) ownTally_->Attach(pc);
}

void Journal::OnRaised(const FailureSite& site, ErrorCode code) {
  if (finished_) return;
  // The program's own failures are written only when they end the run,
  // which comes at once: their time is taken then, not at every raise.
  if (site.expected != ExpectedFailure::None) {
    raising_.push_back(Raising{{}, -1, code, passes_ + 1, -1});
    return;
  }
  raising_.push_back(Raising{now_(), pc_->MachineSeconds(), code, passes_ + 1, -1});
}

void Journal::OnWaiting(bool begins) {
  if (finished_ || raising_.empty()) return;
  Raising& raise = raising_.back();
  if (!begins) return;  // the answer's line says how long it waited
  raise.waitingSince = pc_->MachineSeconds();
  FlushRepeats();
  Json line = Line(JournalEvent::Waiting);
  if (test_ >= 0) line["test"] = kJournalTestNames[static_cast<std::size_t>(test_)];
  line["pass"] = raise.pass;
  line["code"] = raise.code;
  line["message"] = std::string(ErrorMessage(raise.code));
  line["failed_seconds"] = Millis(raise.seconds);
  Write(line);
}

void Journal::OnRun(RunEvent event, int item) {
  if (finished_) return;
  // A failure that repeats from pass to pass (the diskette that fills in
  // every drive run) stays one line with a count: tests and passes do not
  // write the run out, only another failure, the hour, or the end do.
  const bool known = item >= 0 && item < static_cast<int>(kJournalTestNames.size());
  switch (event) {
    case RunEvent::TestStarts: {
      test_ = known ? item : -1;
      testStartSeconds_ = pc_->MachineSeconds();
      testStartTicks_ = pc_->ticker.fires;
      if (known) ++testRuns_[static_cast<std::size_t>(item)];
      Json line = Line(JournalEvent::TestStart);
      line["test"] = known ? kJournalTestNames[static_cast<std::size_t>(item)] : "?";
      line["pass"] = passes_ + 1;
      Write(line);
      break;
    }
    case RunEvent::TestEnds: {
      Json line = Line(JournalEvent::TestEnd);
      line["test"] = known ? kJournalTestNames[static_cast<std::size_t>(item)] : "?";
      line["pass"] = passes_ + 1;
      line["test_seconds"] = Millis(pc_->MachineSeconds() - testStartSeconds_);
      line["ticks"] = pc_->ticker.fires - testStartTicks_;
      test_ = -1;
      Write(line);
      break;
    }
    case RunEvent::PassEnds: {
      ++passes_;
      Json line = Line(JournalEvent::PassEnd);
      line["pass"] = passes_;
      Write(line);
      break;
    }
    case RunEvent::Stopping: {
      Json line = Line(JournalEvent::Stopping);
      line["why"] = StopWhy(pc_->stop.reason);
      if (test_ >= 0) line["test"] = kJournalTestNames[static_cast<std::size_t>(test_)];
      Write(line);
      break;
    }
  }
}

void Journal::OnFailure(const FailureSite& site, ErrorCode code, FailureOutcome outcome) {
  if (finished_) return;
  Raising raise{{}, -1, code, passes_ + 1, -1};
  if (!raising_.empty()) {
    raise = std::move(raising_.back());
    raising_.pop_back();
  }
  const int within = raising_.empty() ? -1 : raising_.back().code;
  const FailureKind kind = ClassifyFailure(site, code, outcome, within, test_);
  // The program's own failures in its normal course: counted only.
  if (kind == FailureKind::Expected) return;
  if (raise.seconds < 0) {
    raise.time = now_();
    raise.seconds = pc_->MachineSeconds();
  }
  Json line;
  // When it happened, not when it was answered.
  line["time"] = raise.time;
  line["event"] = EventName(JournalEvent::Failure);
  line["seconds"] = Millis(raise.seconds);
  line["pass"] = raise.pass;
  if (test_ >= 0) line["test"] = kJournalTestNames[static_cast<std::size_t>(test_)];
  line["code"] = code;
  line["message"] = std::string(ErrorMessage(code));
  line["operation"] = site.operation;
  if (site.drive >= 0) line["drive"] = DriveName(site.drive);
  if (site.port >= 0) line["port"] = site.port;
  line["kind"] = FailureKindName(kind);
  if (outcome == FailureOutcome::Ended && (pc_->errors.escaping || pc_->StopRequested())) {
    // The operator's way out (or a stop) taken while it was handled: the
    // run ends there.
    line["answer"] = "way-out";
    line["why"] = StopWhy(pc_->stop.reason);
  } else {
    line["answer"] = OutcomeName(outcome);
  }
  if (raise.waitingSince >= 0) line["waited_seconds"] = Millis(pc_->MachineSeconds() - raise.waitingSince);
  const bool ends = outcome == FailureOutcome::Ended || outcome == FailureOutcome::Unhandled;
  // The same failure again, nothing else between: counted on the line that
  // folds the run, not written again.
  const auto same = [](Json a, Json b) {
    for (const char* key : {"time", "seconds", "pass", "waited_seconds"}) {
      a.erase(key);
      b.erase(key);
    }
    return a == b;
  };
  if (!ends && !lastFailure_.is_null() && raise.waitingSince < 0 && same(line, lastFailure_)) {
    if (repeats_ == 0) {
      repeatsSince_ = raise.seconds;
      repeatFirst_ = raise.time;
    }
    repeatLast_ = raise.time;
    repeatLastSeconds_ = raise.seconds;
    ++repeats_;
    if (raise.seconds - repeatsSince_ >= kRepeatLineSeconds) FlushRepeats();
    return;
  }
  FlushRepeats();
  lastFailure_ = line;
  Write(line);
}

void Journal::OnSerialChanged(const SerialChange& changed) {
  if (finished_) return;
  FlushRepeats();
  Json line = Line(JournalEvent::SerialChanged);
  if (test_ >= 0) line["test"] = kJournalTestNames[static_cast<std::size_t>(test_)];
  line["port"] = changed.com == 1 ? "COM1" : "COM2";
  line["sent"] = changed.sent;
  line["received"] = changed.received;
  Write(line);
}

void Journal::OnCorruption(const DriveCorruption& corruption) {
  if (finished_) return;
  FlushRepeats();
  Json line = Line(JournalEvent::Corruption);
  if (test_ >= 0) line["test"] = kJournalTestNames[static_cast<std::size_t>(test_)];
  line["drive"] = DriveName(corruption.drive);
  line["file"] = corruption.file;
  line["offset"] = corruption.offset;
  line["length"] = corruption.length;
  line["expected"] = Crc32Text(corruption.expected);
  line["found"] = Crc32Text(corruption.found);
  if (corruption.shortFile) line["short"] = true;
  Write(line);
}

void Journal::Screenshot(const std::string& file) {
  if (finished_) return;
  FlushRepeats();
  Json line = Line(JournalEvent::Screenshot);
  line["file"] = file;
  Write(line);
}

void Journal::Finish(int status, int signal, const std::string& message) {
  if (finished_ || pc_ == nullptr) return;
  FlushRepeats();
  Json end = Line(JournalEvent::End);
  if (signal != 0) {
    end["how"] = "signal";
    end["signal"] = SignalName(signal);
    end["status"] = 128 + signal;  // as a shell reports a death by signal
  } else {
    if (!message.empty()) end["how"] = "unhandled-failure";
    else if (pc_->errors.runFailed) end["how"] = "terminal-error";  // whatever way out followed it
    else if (pc_->stop.reason == StopReason::StopAfter) end["how"] = "stop-after";
    else if (status == 0) end["how"] = "esc";
    else end["how"] = "error";
    end["status"] = status;
  }
  if (!message.empty()) end["message"] = message;
  Write(end);

  tally_->Finish(status, signal);
  const RunTally& t = *tally_;
  Json summary = Line(JournalEvent::Summary);
  summary["passes"] = passes_;
  Json tests = Json::object();
  for (std::size_t i = 0; i < testRuns_.size(); ++i)
    if (testRuns_[i] > 0) tests[std::string(kJournalTestNames[i])] = testRuns_[i];
  summary["tests_run"] = tests;
  const auto byCode = [](const std::map<int, std::uint64_t>& codes) {
    Json json = Json::object();
    for (const auto& [code, count] : codes) json[std::to_string(code)] = count;
    return json;
  };
  Json failures;
  failures["total"] = t.Failures(FailureKind::Unexpected) + t.Failures(FailureKind::Recovered) +
                      t.Failures(FailureKind::Expected);
  std::map<int, std::uint64_t> all;
  for (const FailureKind kind : {FailureKind::Unexpected, FailureKind::Recovered, FailureKind::Expected})
    for (const auto& [code, count] : t.Codes(kind)) all[code] += count;
  failures["by_code"] = byCode(all);
  Json unexpected;
  unexpected["total"] = t.Failures(FailureKind::Unexpected);
  unexpected["by_code"] = byCode(t.Codes(FailureKind::Unexpected));
  failures["unexpected"] = unexpected;
  // The tests' own recovery from a full drive (the diskette's copy file,
  // the hard drive's images, started afresh).
  Json recovered;
  recovered["total"] = t.Failures(FailureKind::Recovered);
  recovered["by_code"] = byCode(t.Codes(FailureKind::Recovered));
  failures["recovered"] = recovered;
  Json expected;
  expected["total"] = t.Failures(FailureKind::Expected);
  expected["segment_overflow"] = t.Expected(ExpectedFailure::SegmentOverflow);
  expected["single_overflow"] = t.Expected(ExpectedFailure::SingleOverflow);
  expected["border"] = t.Expected(ExpectedFailure::Border);
  expected["adapter_probe"] = t.Expected(ExpectedFailure::AdapterProbe);
  failures["expected"] = expected;
  summary["failures"] = failures;
  summary["serial_changed"] = t.SerialChanged();
  summary["corruptions"] = t.Corruptions();
  summary["waits"] = t.Waits();
  // The files the run wrote and could not delete, still on their drives.
  summary["files_left"] = t.FilesLeft();
  summary["verdict"] = t.FoundUnexpected() ? "unexpected-findings" : "nothing-unexpected";
  summary["lines_lost"] = lost_;
  Write(summary);

  finished_ = true;
}

std::string Journal::Notice() const {
  if (lost_ == 0) return {};
  return "the journal lost " + std::to_string(lost_) + " line" + (lost_ == 1 ? "" : "s") + ": " +
         lastError_;
}
