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

Journal::Journal(JournalSink& sink, std::function<std::string()> now)
    : sink_(sink), now_(std::move(now)) {}

Journal::~Journal() {
  *self_ = nullptr;
  if (pc_ != nullptr && !finished_) {
    pc_->recorders.failure = nullptr;
    pc_->recorders.port = nullptr;
  }
}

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
  for (const char* key : {"test", "code", "message", "operation", "drive", "port", "answer"})
    if (lastFailure_.contains(key)) line[key] = lastFailure_[key];
  line["count"] = repeats_;
  repeats_ = 0;
  Write(line);
}

void Journal::Attach(VirtualPc& pc) {
  pc_ = &pc;
  serial_.emplace(pc.options.com1, pc.options.com2);
  const MachineOptions& o = pc.options;
  Json machine;
  machine["adapter"] = AdapterName(o.adapter);
  machine["floppies"] = o.floppies;
  Json drives;
  for (std::size_t i = 0; i < o.drives.size(); ++i) {
    Json drive;
    // null: the default folder.
    if (o.drives[i].folder.empty()) drive["folder"] = nullptr;
    else drive["folder"] = o.drives[i].folder;
    if (o.drives[i].size) drive["size"] = *o.drives[i].size;
    drive["write_protect"] = o.drives[i].writeProtected;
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
  pc.recorders.failure = [this](const FailureSite& site, ErrorCode code, FailureOutcome outcome) {
    OnFailure(site, code, outcome);
  };
  pc.recorders.port = [this](std::uint16_t port, std::uint8_t value, bool isWrite) {
    OnPort(port, value, isWrite);
  };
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
      switch (pc_->stop.reason) {
        case StopReason::Signal: line["why"] = "signal"; break;
        case StopReason::StopAfter: line["why"] = "stop-after"; break;
        case StopReason::None: line["why"] = "esc"; break;
      }
      if (test_ >= 0) line["test"] = kJournalTestNames[static_cast<std::size_t>(test_)];
      Write(line);
      break;
    }
  }
}

void Journal::OnFailure(const FailureSite& site, ErrorCode code, FailureOutcome outcome) {
  if (finished_) return;
  ++failures_;
  ++failuresByCode_[code];
  const bool ends = outcome == FailureOutcome::Ended || outcome == FailureOutcome::Unhandled;
  if (site.expected != ExpectedFailure::None && !ends) {
    // The program's own failures in its normal course: counted only.
    ++expected_[static_cast<std::size_t>(site.expected)];
    return;
  }
  Json line = Line(JournalEvent::Failure);
  if (test_ >= 0) line["test"] = kJournalTestNames[static_cast<std::size_t>(test_)];
  line["code"] = code;
  line["message"] = std::string(ErrorMessage(code));
  line["operation"] = site.operation;
  if (site.drive >= 0) line["drive"] = DriveName(site.drive);
  if (site.port >= 0) line["port"] = site.port;
  line["answer"] = OutcomeName(outcome);
  // The same failure again, nothing else between: counted on the line that
  // folds the run, not written again.
  Json same = line;
  same.erase("time");
  same.erase("seconds");
  Json last = lastFailure_;
  if (!last.is_null()) {
    last.erase("time");
    last.erase("seconds");
  }
  if (!ends && !last.is_null() && same == last) {
    if (repeats_ == 0) repeatsSince_ = pc_->MachineSeconds();
    ++repeats_;
    if (pc_->MachineSeconds() - repeatsSince_ >= kRepeatLineSeconds) FlushRepeats();
    return;
  }
  FlushRepeats();
  lastFailure_ = line;
  Write(line);
}

void Journal::OnPort(std::uint16_t port, std::uint8_t value, bool isWrite) {
  if (finished_ || !serial_) return;
  const auto changed = serial_->Saw(port, value, isWrite);
  if (!changed) return;
  ++serialChanged_;
  FlushRepeats();
  Json line = Line(JournalEvent::SerialChanged);
  if (test_ >= 0) line["test"] = kJournalTestNames[static_cast<std::size_t>(test_)];
  line["port"] = changed->com == 1 ? "COM1" : "COM2";
  line["sent"] = changed->sent;
  line["received"] = changed->received;
  Write(line);
}

void Journal::OnCorruption(const DriveCorruption& corruption) {
  if (finished_) return;
  ++corruptions_;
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

  Json summary = Line(JournalEvent::Summary);
  summary["passes"] = passes_;
  Json tests = Json::object();
  for (std::size_t i = 0; i < testRuns_.size(); ++i)
    if (testRuns_[i] > 0) tests[std::string(kJournalTestNames[i])] = testRuns_[i];
  summary["tests_run"] = tests;
  Json failures;
  failures["total"] = failures_;
  Json byCode = Json::object();
  for (const auto& [code, count] : failuresByCode_) byCode[std::to_string(code)] = count;
  failures["by_code"] = byCode;
  Json expected;
  expected["segment_overflow"] = expected_[static_cast<std::size_t>(ExpectedFailure::SegmentOverflow)];
  expected["single_overflow"] = expected_[static_cast<std::size_t>(ExpectedFailure::SingleOverflow)];
  expected["border"] = expected_[static_cast<std::size_t>(ExpectedFailure::Border)];
  expected["adapter_probe"] = expected_[static_cast<std::size_t>(ExpectedFailure::AdapterProbe)];
  failures["expected"] = expected;
  summary["failures"] = failures;
  summary["serial_changed"] = serialChanged_;
  summary["corruptions"] = corruptions_;
  // The files the run wrote and could not delete, still on their drives.
  Json left = Json::array();
  if (pc_->drives)
    for (const FileLeft& file : pc_->drives->FilesLeft())
      left.push_back(DriveName(file.drive) + ":" + file.name);
  summary["files_left"] = left;
  summary["lines_lost"] = lost_;
  Write(summary);

  finished_ = true;
  pc_->recorders.failure = nullptr;
  pc_->recorders.port = nullptr;
}

std::string Journal::Notice() const {
  if (lost_ == 0) return {};
  return "the journal lost " + std::to_string(lost_) + " line" + (lost_ == 1 ? "" : "s") + ": " +
         lastError_;
}
